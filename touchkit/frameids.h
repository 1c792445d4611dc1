#pragma once

#include <cstdint>

// The frames the kit accepts: one vendor, two product ranges.
constexpr uint16_t kTessaroVendorId = 0x1FF7;

inline bool isTessaroFrame(int vid, int pid)
{
    return vid == kTessaroVendorId && ((pid >= 0x0000 && pid <= 0x004F) || (pid >= 0x0100 && pid <= 0x01FF));
}

// Family 1 frames have product ids below 0x100, family 2 the others.
inline uint32_t frameFamily(int pid)
{
    return pid <= 0x00FF ? 1 : 2;
}

inline bool isFamily2(uint32_t devType)
{
    return devType == 2;
}
