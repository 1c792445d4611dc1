#pragma once

#include "TessaroInterface.h"
#include "report.h"

// The request a family-1 frame answers with its firmware code and detail values.
Report detailRequest();

// True for a report of `length` bytes that can be the answer to the detail
// request; one too short to hold the firmware code cannot be.
bool isDetailReply(const Report& report, int length);

// Fills firmware, detailA and detailB of `device` from the answer. Older
// firmware (0x2FFF or less) lays the detail values out differently.
void applyDetailReply(const Report& reply, _TsrDeviceInfo& device);
