#pragma once

#include <cstdint>

// Whether a udev event of the "usb" subsystem is worth a call into Java: a
// whole USB device (not one of its interfaces) that arrives from a vendor of
// interest, or that leaves, whatever its vendor. A null text matches nothing.
bool isHotPlugEventOfInterest(const char* deviceType, const char* action, uint16_t vendorId);

// The "idVendor" attribute as a number: one to four hexadecimal digits of
// either case, followed by one line feed or by nothing (the kernel writes
// "%04x\n"). 0 for any other text, and for none.
uint16_t parseVendorAttribute(const char* text);
