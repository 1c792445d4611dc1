#pragma once

#include <cstdint>
#include <string>

// The text that names one device between discovery and open, for example
// "001/007-0483-ffffdf11-00-00": ids are sign-extended from 16 bits, as Java
// has always received them.
std::string formatDeviceId(int bus, int address, uint16_t vendorId, uint16_t productId, uint8_t deviceClass,
                           uint8_t deviceSubclass);
// "bus/address" as it starts a device id, e.g. "001/007".
std::string formatBusAddress(int bus, int address);

// The vendor id printed as the discovery log shows it (sign-extended, %04x).
std::string formatVendorForLog(uint16_t vendorId);
