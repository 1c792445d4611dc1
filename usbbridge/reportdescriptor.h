#pragma once

#include <cstddef>
#include <cstdint>

// Coordinate limits read from a HID report descriptor; 0 means "not found yet".
struct ReportLimits
{
    int32_t maxX = 0;
    int32_t maxY = 0;
};

// Walks a report descriptor item by item and fills the X and Y maxima of the
// generic-desktop page that are still 0: the first Logical or Physical Maximum
// seen for each axis wins. Every item is read as a short item; an item whose
// data would run past the end stops the walk.
void parseReportLimits(const uint8_t* data, size_t length, ReportLimits& limits);
