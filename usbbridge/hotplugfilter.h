#pragma once

#include <cstdint>

// Whether a udev event of the "usb" subsystem is worth a call into Java: a
// whole USB device (not one of its interfaces) that arrives from a vendor of
// interest, or that leaves, whatever its vendor.
bool isHotPlugEventOfInterest(const char* deviceType, const char* action, uint16_t vendorId);

// The "idVendor" attribute as a number; 0 when it is absent or not hexadecimal.
uint16_t parseVendorAttribute(const char* text);
