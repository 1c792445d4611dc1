/*
 * Formats ids into fixed buffers, widening vendor and product ids through signExtended() first.
 */
#include "deviceid.h"

#include <cstdio>

namespace {

int signExtended(uint16_t value)
{
    // 0xDF11 becomes negative and prints as ffffdf11, while 0x0483 stays positive and prints as
    // 0483.
    return int(int16_t(value));
}

}  // namespace

std::string formatDeviceId(int bus, int address, uint16_t vendorId, uint16_t productId, uint8_t deviceClass,
                           uint8_t deviceSubclass)
{
    char text[64];
    std::snprintf(text, sizeof text, "%03i/%03i-%04x-%04x-%02x-%02x", bus, address, unsigned(signExtended(vendorId)),
                  unsigned(signExtended(productId)), unsigned(deviceClass), unsigned(deviceSubclass));
    return text;
}

std::string formatBusAddress(int bus, int address)
{
    char text[32];
    // Must stay the same as the start of formatDeviceId(), because discovery searches device ids
    // for this text.
    std::snprintf(text, sizeof text, "%03i/%03i", bus, address);
    return text;
}

std::string formatVendorForLog(uint16_t vendorId)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x", unsigned(signExtended(vendorId)));
    return text;
}
