#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

// Every report between the kit and a frame, in both directions, is 64 bytes.
constexpr int kReportSize = 64;
using Report = std::array<unsigned char, kReportSize>;

// A report buffer from the first `length` bytes of `bytes`; the tail is zero.
// Lengths outside 0..64 are clamped.
Report reportFrom(const unsigned char* bytes, int length);

// A report whose leading bytes are `leading` and whose other bytes are zero.
Report reportOf(std::initializer_list<int> leading);

inline int clampReportLength(int length)
{
    return length < 0 ? 0 : (length > kReportSize ? kReportSize : length);
}

// Little-endian 16-bit value at `offset`.
inline uint16_t le16(const Report& report, int offset)
{
    return static_cast<uint16_t>(report[offset] | report[offset + 1] << 8);
}
