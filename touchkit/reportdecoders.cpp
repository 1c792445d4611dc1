/*
 * Turns raw reports into touch points in two steps. `routeReport` picks a route from the family,
 * the firmware and the leading bytes, and `decodeTouchReport` hands a touch route to its decoder.
 * The IR, E-series and old IR decoders pass each contact's status through a `PointStateTable`, so
 * their result depends on earlier reports and these must be decoded in the order they came. The OI
 * decoder needs no history, since its status byte alone gives the state.
 */
#include "reportdecoders.h"

#include "frameids.h"

namespace {

enum : int
{
    kNone = 0,
    kDown = 1,
    kMove = 2,
    kUp = 3
};

bool eSeriesFirmware(uint16_t firmware)
{
    return firmware >= 0x6000 && firmware <= 0x6FFF;
}

ReportRoute routeFamily1(uint16_t firmware, const Report& report)
{
    // Old firmware sends touches and replies alike under 0xFC, so bytes 1 and 2 must tell them
    // apart: FC C1 00 is a touch, FC C1 01 a reply.
    if (isOldFirmware(firmware)) {
        if (report[0] != 0xFC)
            return ReportRoute::None;
        return report[1] == 0xC1 && report[2] == 0x00 ? ReportRoute::OldIRTouch : ReportRoute::CommandReply;
    }
    if (report[0] == 0xFC)
        return ReportRoute::CommandReply;
    // Both formats start with 0xFB, so only the firmware separates them: 0x3320 goes to the IR
    // decoder, 0x6000 to the E-series one.
    if (report[0] == 0xFB)
        return eSeriesFirmware(firmware) ? ReportRoute::ESeriesTouch : ReportRoute::IRTouch;
    return ReportRoute::None;
}

_PointData pointAt(const _TsrDeviceInfo& device, int id, int status, int x, int y, int width, int height)
{
    // Zeroed first, because `state` isn't set here: the caller fills it in afterwards.
    _PointData point{};
    point.id = id;
    point.status = status;
    point.x = x;
    point.y = y;
    point.width = width;
    point.height = height;
    point.handle = device.handle;
    return point;
}

TouchPoints decodeOldIR(const _TsrDeviceInfo& device, const Report& report, PointStateTable& states)
{
    // Status, x, y of each point at 3 and 10; width and height at 17 and 21.
    TouchPoints touch;
    touch.count = 2;
    for (int slot = 0; slot < 2; ++slot) {
        const int base = 3 + 7 * slot;
        const int sizeBase = 17 + 4 * slot;
        _PointData point = pointAt(device, slot, report[base], le16(report, base + 1), le16(report, base + 3),
                                   le16(report, sizeBase), le16(report, sizeBase + 2));
        point.state = states.advance(slot, point.status, oldIRState);
        touch.points[slot] = point;
    }
    return touch;
}

// IR and E-series records: status, contact id, x, y and, with width data, width
// and height, from byte 1 on. The IR format gives the record count after the
// six record places; the E series always sends two.
TouchPoints decodeRecords(const _TsrDeviceInfo& device, const Report& report, int slots, int records,
                          PointStateTable& states)
{
    const int size = device.widthData ? 10 : 6;
    TouchPoints touch;
    // The count is the number of slots, not of records, so slots without a contact are handed over
    // too.
    touch.count = slots;
    // The second bound keeps a large count byte from reading past the record places.
    for (int k = 0; k < records && k < slots; ++k) {
        const int base = size * k + 1;
        const int id = report[base + 1];
        // The id indexes both the points and the state table, so one out of range is dropped
        // before it touches either.
        if (id >= slots)
            continue;
        const int width = device.widthData ? le16(report, base + 6) : 0;
        const int height = device.widthData ? le16(report, base + 8) : 0;
        _PointData point =
            pointAt(device, id, report[base], le16(report, base + 2), le16(report, base + 4), width, height);
        // Records that share an id each advance its state, and the last one fills the slot.
        point.state = states.advance(id, point.status, irState);
        touch.points[id] = point;
    }
    return touch;
}

TouchPoints decodeIR(const _TsrDeviceInfo& device, const Report& report, PointStateTable& states)
{
    const int size = device.widthData ? 10 : 6;
    // The count follows six records: byte 37 with 6-byte records, byte 61 with 10-byte ones.
    return decodeRecords(device, report, 6, report[6 * size + 1], states);
}

TouchPoints decodeOI(const _TsrDeviceInfo& device, const Report& report)
{
    // Records at 2 and 8 (status, contact id from 1, x, y); count at 14; width
    // and height of each record at 15 and 19.
    TouchPoints touch;
    touch.count = 2;
    for (int slot = 0; slot < 2; ++slot)
        touch.points[slot].handle = device.handle;
    const int records = report[14];
    for (int k = 0; k < records && k < 2; ++k) {
        const int base = 2 + 6 * k;
        const int sizeBase = 15 + 4 * k;
        const int contact = report[base + 1];
        // Contacts 1 and 2 go to slots 0 and 1; 0 also goes to slot 0, and 3 or more is skipped.
        const int slot = contact == 0 ? 0 : contact - 1;
        if (slot >= 2)
            continue;
        _PointData point = pointAt(device, slot, report[base], le16(report, base + 2), le16(report, base + 4),
                                   le16(report, sizeBase), le16(report, sizeBase + 2));
        point.state = oiState(point.status);
        touch.points[slot] = point;
    }
    return touch;
}

}  // namespace

ReportRoute routeReport(const _TsrDeviceInfo& device, const Report& report)
{
    if (isFamily2(device.devType)) {
        if (report[0] != 0xFD)
            return ReportRoute::None;
        return report[1] == 0x00 ? ReportRoute::OITouch : ReportRoute::CommandReply;
    }
    return routeFamily1(device.firmware, report);
}

int PointStateTable::advance(int id, int status, Rule rule)
{
    // Held over the read, the rule and the store, so two reader threads can't both advance from
    // the same old state.
    std::lock_guard<std::mutex> guard(lock);
    int& state = states.at(static_cast<size_t>(id));
    state = rule(state, status);
    return state;
}

PointStateTables& processStateTables()
{
    static PointStateTables tables;
    return tables;
}

// Statuses 1, 1, 0, 0 give down, move, up, none. An unknown status drops the contact without an
// up.
int oldIRState(int previousState, int status)
{
    const bool touching = previousState == kDown || previousState == kMove;
    switch (status) {
    case 1:
        return touching ? kMove : kDown;
    case 0:
        return touching ? kUp : kNone;
    default:
        return kNone;
    }
}

// From none, statuses 3, 3, 2, 2 give down, move, up, none.
int irState(int previousState, int status)
{
    switch (status) {
    case 3:
        // A contact after an up counts as a move, as the frames expect.
        return previousState == kNone ? kDown : kMove;
    case 2:
        return previousState == kDown || previousState == kMove ? kUp : kNone;
    default:
        return kNone;
    }
}

int oiState(int status)
{
    switch (status) {
    case 0:
        return kDown;
    case 7:
        return kMove;
    case 4:
        return kUp;
    default:
        return kNone;
    }
}

TouchPoints decodeTouchReport(ReportRoute route, const _TsrDeviceInfo& device, const Report& report,
                              PointStateTables& tables)
{
    switch (route) {
    case ReportRoute::OldIRTouch:
        return decodeOldIR(device, report, tables.oldIR);
    case ReportRoute::IRTouch:
        return decodeIR(device, report, tables.ir);
    case ReportRoute::ESeriesTouch:
        // This format has no count byte, so both records are always read.
        return decodeRecords(device, report, 2, 2, tables.eSeries);
    case ReportRoute::OITouch:
        return decodeOI(device, report);
    case ReportRoute::None:
    case ReportRoute::CommandReply:
        break;
    }
    return TouchPoints{};
}
