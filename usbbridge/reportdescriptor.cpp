/*
 * Steps through HID items while remembering the latest usage page and usage, and stores a maximum
 * when those two name an axis that has no limit yet.
 */
#include "reportdescriptor.h"

namespace {

// Item prefixes with their two size bits cleared, as the switch compares them.
constexpr uint32_t kTagUsagePage = 0x04;
constexpr uint32_t kTagUsage = 0x08;
constexpr uint32_t kTagLogicalMaximum = 0x24;
constexpr uint32_t kTagPhysicalMaximum = 0x44;
constexpr uint32_t kTagUnitExponent = 0x54;

constexpr uint32_t kPageGenericDesktop = 0x01;
constexpr uint32_t kUsageX = 0x30;
constexpr uint32_t kUsageY = 0x31;
// Some pens announce their X axis only by this unit exponent.
constexpr uint32_t kUnitExponentMarkingX = 0x0D;

size_t dataSize(uint8_t prefix)
{
    // Size code 3 stands for four bytes, not three.
    static const size_t sizes[4] = {0, 1, 2, 4};
    return sizes[prefix & 0x03];
}

}  // namespace

void parseReportLimits(const uint8_t* data, size_t length, ReportLimits& limits)
{
    // Start values that match no axis, so a maximum ahead of any usage is ignored.
    uint32_t page = 0xFFFF;
    uint32_t usage = 0xFFFF;
    size_t position = 0;
    while (position < length) {
        const uint8_t prefix = data[position];
        const size_t size = dataSize(prefix);
        // Subtracting from length avoids a sum that could wrap.
        if (size > length - position - 1)
            return;
        uint32_t value = 0;
        // Data is little-endian: 26 FF 7F is a Logical Maximum of two bytes, 0x7FFF or 32767.
        for (size_t i = 0; i < size; ++i)
            value |= uint32_t(data[position + 1 + i]) << (8 * i);
        position += 1 + size;

        switch (prefix & 0xFC) {
        case kTagUsagePage:
            page = value;
            break;
        case kTagUsage:
            usage = value;
            break;
        case kTagUnitExponent:
            if (value == kUnitExponentMarkingX) {
                page = kPageGenericDesktop;
                usage = kUsageX;
            }
            break;
        case kTagLogicalMaximum:
        case kTagPhysicalMaximum:
            if (page != kPageGenericDesktop)
                break;
            if (usage == kUsageX && limits.maxX == 0)
                limits.maxX = int32_t(value);
            else if (usage == kUsageY && limits.maxY == 0)
                limits.maxY = int32_t(value);
            break;
        default:
            break;
        }
    }
}
