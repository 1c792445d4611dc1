#include "devicequirks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// An id that no row names.
constexpr uint16_t kUnlistedId = 0xFFFF;

// What the queries answer for one device, as the quirks they stand for.
uint32_t answers(uint16_t vendorId, uint16_t productId)
{
    uint32_t quirks = 0;
    if (isSupportedVendor(vendorId))
        quirks |= kQuirkSupported;
    if (isHotPlugVendor(vendorId))
        quirks |= kQuirkAnnouncedOnArrival;
    for (DeviceQuirk quirk : {kQuirkDfuMode, kQuirkDfuReportLength, kQuirkNineByteOutput, kQuirkDoubledLimits,
                              kQuirkFeatureSequence, kQuirkOutEndpoint2}) {
        if (hasQuirk(vendorId, productId, quirk))
            quirks |= quirk;
    }
    return quirks;
}

std::string ids(uint16_t vendorId, uint16_t productId)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", unsigned(vendorId), unsigned(productId));
    return text;
}

TEST(DeviceQuirks, AnswersForDevicesInAndOutOfTheTable)
{
    constexpr uint32_t kListed = kQuirkSupported | kQuirkAnnouncedOnArrival;
    struct Case
    {
        uint16_t vendorId;
        uint16_t productId;
        uint32_t quirks;
    };
    const Case cases[] = {
        {0x0403, 0x6001, kQuirkAnnouncedOnArrival},
        {0x0483, 0x5750, kListed | kQuirkDfuMode},
        {0x0483, 0xDF11, kListed | kQuirkDfuMode | kQuirkDfuReportLength},
        {0x078C, 0x06FF, kListed},
        {0x078C, 0x0700, kListed | kQuirkOutEndpoint2},
        {0x078C, 0x0701, kListed | kQuirkOutEndpoint2},
        {0x078C, 0x0702, kListed | kQuirkOutEndpoint2},
        {0x078C, 0x0703, kListed},
        {0x08CA, 0x0031, kListed | kQuirkFeatureSequence},
        {0x10C4, 0x0001, kListed},
        {0x172F, 0x0031, kListed | kQuirkFeatureSequence},
        {0x172F, 0x040A, kListed | kQuirkFeatureSequence | kQuirkNineByteOutput},
        {0x5543, 0x0042, kListed | kQuirkDoubledLimits},
        // Product rules hold for every vendor.
        {0x1234, 0xDF11, kQuirkDfuMode | kQuirkDfuReportLength},
        {0x1234, 0x040A, kQuirkNineByteOutput},
        // The endpoint rule belongs to its vendor only, and a vendor id is no product id.
        {0x1234, 0x0700, 0},
        {0x1234, 0x0483, 0},
        {0x1234, 0x0001, 0},
        {0x0000, 0x0000, 0},
        {kUnlistedId, kUnlistedId, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answers(c.vendorId, c.productId), c.quirks) << ids(c.vendorId, c.productId);
}

// A quirk that no query reads (a vendor-wide one on a row of one product)
// would be data without effect.
TEST(DeviceQuirks, EveryRowReachesTheQueries)
{
    for (const DeviceRule& rule : kDeviceRules) {
        const uint16_t vendorId = rule.vendorId == kAnyId ? kUnlistedId : uint16_t(rule.vendorId);
        const uint16_t productId = rule.productId == kAnyId ? kUnlistedId : uint16_t(rule.productId);
        EXPECT_EQ(answers(vendorId, productId) & rule.quirks, rule.quirks) << ids(vendorId, productId);
    }
}

}  // namespace
