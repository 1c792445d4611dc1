/*
 * Answers each query by combining the quirks of the rows in kDeviceRules that a row test accepts,
 * then testing one bit.
 */
#include "devicequirks.h"

namespace {

bool matches(int32_t ruleId, uint16_t id)
{
    // An id widens to 0..65535, so it can never equal kAnyId by accident.
    return ruleId == kAnyId || ruleId == id;
}

// The quirks of every row that `applies` accepts.
template <typename Applies>
uint32_t quirksOfRows(Applies applies)
{
    uint32_t quirks = 0;
    for (const DeviceRule& rule : kDeviceRules) {
        if (applies(rule))
            quirks |= rule.quirks;
    }
    return quirks;
}

uint32_t deviceQuirks(uint16_t vendorId, uint16_t productId)
{
    // For 0x0483/0xDF11 two rows match, and their bits 0x07 and 0x0C combine to 0x0F.
    return quirksOfRows(
        [&](const DeviceRule& rule) { return matches(rule.vendorId, vendorId) && matches(rule.productId, productId); });
}

uint32_t vendorQuirks(uint16_t vendorId)
{
    // Compares exactly, so rows for any vendor or for one product add nothing here.
    return quirksOfRows([&](const DeviceRule& rule) { return rule.vendorId == vendorId && rule.productId == kAnyId; });
}

bool has(uint32_t quirks, DeviceQuirk quirk)
{
    return (quirks & quirk) != 0;
}

}  // namespace

bool isSupportedVendor(uint16_t vendorId)
{
    return has(vendorQuirks(vendorId), kQuirkSupported);
}

bool isHotPlugVendor(uint16_t vendorId)
{
    return has(vendorQuirks(vendorId), kQuirkAnnouncedOnArrival);
}

bool hasQuirk(uint16_t vendorId, uint16_t productId, DeviceQuirk quirk)
{
    return has(deviceQuirks(vendorId, productId), quirk);
}
