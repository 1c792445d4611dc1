/*
 * Feeds arbitrary bytes to parseReportLimits and ignores the resulting limits.
 */
#include "reportdescriptor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReportLimits limits;
    parseReportLimits(data, size, limits);
    return 0;
}
