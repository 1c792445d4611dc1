#pragma once

#include <cstdint>

// Everything the library knows about particular devices, by vendor and
// product id, as one table; the rest of the library asks the queries at the
// end and names no id of its own.

// What a row grants the devices it matches.
enum DeviceQuirk : uint32_t
{
    // Listed by discovery and accepted by open.
    kQuirkSupported = 1u << 0,
    // Its arrival is announced to Java by the hot-plug watcher.
    kQuirkAnnouncedOnArrival = 1u << 1,
    // A firmware loader: opened without a reader thread, and only when its
    // manufacturer string holds the maker's word.
    kQuirkDfuMode = 1u << 2,
    // Input reports of kDfuInputReportLength bytes, whatever its endpoint announces.
    kQuirkDfuReportLength = 1u << 3,
    // Output reports of kNineByteOutputLength bytes, whatever the input-report length.
    kQuirkNineByteOutput = 1u << 4,
    // The maxima from the report descriptor are half the real ones.
    kQuirkDoubledLimits = 1u << 5,
    // Firmware version and maxima come from the vendor feature sequence
    // (not asked of a device whose limits are doubled).
    kQuirkFeatureSequence = 1u << 6,
    // Written on OUT endpoint 2 rather than 1.
    kQuirkOutEndpoint2 = 1u << 7,
};

constexpr int kDfuInputReportLength = 64;
constexpr int kNineByteOutputLength = 9;

// A row's id that matches every id.
constexpr int32_t kAnyId = -1;

struct DeviceRule
{
    int32_t vendorId;
    int32_t productId;
    uint32_t quirks;
};

// A device has the quirks of every row that matches it. The vendor-wide
// quirks (supported, announced) are read from rows of any product only.
inline constexpr DeviceRule kDeviceRules[] = {
    {0x0403, kAnyId, kQuirkAnnouncedOnArrival},
    {0x0483, kAnyId, kQuirkSupported | kQuirkAnnouncedOnArrival | kQuirkDfuMode},
    {0x078C, kAnyId, kQuirkSupported | kQuirkAnnouncedOnArrival},
    {0x078C, 0x0700, kQuirkOutEndpoint2},
    {0x078C, 0x0701, kQuirkOutEndpoint2},
    {0x078C, 0x0702, kQuirkOutEndpoint2},
    {0x08CA, kAnyId, kQuirkSupported | kQuirkAnnouncedOnArrival | kQuirkFeatureSequence},
    {0x10C4, kAnyId, kQuirkSupported | kQuirkAnnouncedOnArrival},
    {0x172F, kAnyId, kQuirkSupported | kQuirkAnnouncedOnArrival | kQuirkFeatureSequence},
    {0x5543, kAnyId, kQuirkSupported | kQuirkAnnouncedOnArrival | kQuirkDoubledLimits},
    {kAnyId, 0x040A, kQuirkNineByteOutput},
    {kAnyId, 0xDF11, kQuirkDfuMode | kQuirkDfuReportLength},
};

// Vendors whose devices are discovered and opened.
bool isSupportedVendor(uint16_t vendorId);
// Vendors whose arrival is announced to Java: the supported ones and one more.
bool isHotPlugVendor(uint16_t vendorId);
// Whether one device has `quirk`, by any row that matches it.
bool hasQuirk(uint16_t vendorId, uint16_t productId, DeviceQuirk quirk);
