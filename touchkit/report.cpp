/*
 * Builds 64-byte reports that start zeroed, so bytes not supplied are 0.
 */
#include "report.h"

#include <cstring>

Report reportFrom(const unsigned char* bytes, int length)
{
    Report report{};
    const int kept = clampReportLength(length);
    // Null `bytes` gives an all-zero report.
    if (bytes && kept > 0)
        std::memcpy(report.data(), bytes, static_cast<size_t>(kept));
    return report;
}

Report reportOf(std::initializer_list<int> leading)
{
    Report report{};
    size_t i = 0;
    for (int byte : leading) {
        // Values past the 64th are dropped.
        if (i < report.size())
            report[i++] = static_cast<unsigned char>(byte);
    }
    return report;
}
