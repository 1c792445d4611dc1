#pragma once

#include <cstdint>

// Everything the kit knows about particular frames, by vendor and product id,
// as one table; the rest of the kit asks the queries below and names no id of
// its own.

// The record's devType: family 1 speaks FC commands and sends FC/FB reports,
// family 2 speaks FE commands and sends FD reports.
constexpr uint32_t kFamily1 = 1;
constexpr uint32_t kFamily2 = 2;

struct FrameRule
{
    uint16_t vendorId;
    uint16_t firstProduct;
    uint16_t lastProduct;
    uint32_t family;
};

// The frames the kit accepts: one vendor, two product ranges.
inline constexpr FrameRule kFrameRules[] = {
    {0x1FF7, 0x0000, 0x004F, kFamily1},
    {0x1FF7, 0x0100, 0x01FF, kFamily2},
};

bool isTessaroFrame(int vid, int pid);
// The family of an accepted frame; 0 for ids that are no frame.
uint32_t frameFamily(int vid, int pid);

inline bool isFamily2(uint32_t devType)
{
    return devType == kFamily2;
}

// Firmware up to 0x2FFF is the older kind: its detail reply lays the values
// out differently, and a family-1 frame sends its touches as FC C1 00.
inline bool isOldFirmware(uint16_t firmware)
{
    return firmware <= 0x2FFF;
}
