#pragma once

// The frames' report formats: which report goes where, and the decoders that
// turn touch reports into touch points. Pure functions over a report, the
// frame's record and the previous-state tables.

#include "TessaroInterface.h"
#include "report.h"

#include <array>
#include <mutex>

enum class ReportRoute
{
    None,          // handed over raw only
    CommandReply,  // for the frame's reply slot
    OldIRTouch,    // family 1, firmware 0x2FFF or less: FC C1 00
    IRTouch,       // family 1, other firmware: FB
    ESeriesTouch,  // family 1, firmware 0x6000 to 0x6FFF: FB
    OITouch,       // family 2: FD 00
};

ReportRoute routeReport(const _TsrDeviceInfo& device, const Report& report);

// The last state given to each contact id, shared by every frame whose reports
// go to the same decoder. Safe to use from several reader threads.
class PointStateTable
{
public:
    using Rule = int (*)(int previousState, int status);
    // The new state of contact `id` for `status`, stored back for the id.
    int advance(int id, int status, Rule rule);

private:
    std::mutex lock;
    std::array<int, 32> states{};
};

struct PointStateTables
{
    PointStateTable oldIR;
    PointStateTable ir;
    PointStateTable eSeries;
};

// The tables of the whole process.
PointStateTables& processStateTables();

// State rules: status byte and previous state to new state.
int oldIRState(int previousState, int status);
int irState(int previousState, int status);
int oiState(int status);

// The points of one touch report: 2 or 6 slots, those without a point zero.
struct TouchPoints
{
    std::array<_PointData, 6> points{};
    int count = 0;
};

// Decodes a report of one of the touch routes (any other route gives no points).
TouchPoints decodeTouchReport(ReportRoute route, const _TsrDeviceInfo& device, const Report& report,
                              PointStateTables& tables);
