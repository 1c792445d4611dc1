/*
 * Checks the decoding layer without a device: a report is built byte by byte, routed by family,
 * firmware and leading bytes, and then decoded into touch points. For the IR, E-series and old IR
 * routes the state of a point depends on the state kept from the report before, held in a
 * PointStateTables that the caller passes in. A test that sends several reports through one set of
 * tables therefore checks a course over time, while fresh tables make a contact start from state
 * 0. The last tests cover the detail reply, which supplies the firmware code, and the making of a
 * report from raw bytes.
 */
#include "casename.h"
#include "detailreply.h"
#include "reportdecoders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// The default handle 7 is the number that ends the expected points of tests that pass no handle.
// Fields not set here stay zero through the value initialization.
_TsrDeviceInfo frame(uint32_t devType, uint16_t firmware, bool widthData = false, uint16_t handle = 7)
{
    _TsrDeviceInfo device{};
    device.devType = devType;
    device.firmware = firmware;
    device.widthData = widthData ? 1 : 0;
    device.handle = handle;
    return device;
}

// Low byte first: 300 is 0x012C and is stored as 2C, 01. Bits above the sixteenth are lost, and
// the offset must leave room for two bytes.
void put16(Report& report, int offset, int value)
{
    report[offset] = static_cast<unsigned char>(value & 0xFF);
    report[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// One IR or E-series record at place k with record size s.
void putRecord(Report& report, int size, int k, int status, int id, int x, int y, int width = 0, int height = 0)
{
    // Records follow the one leading byte, so record 1 starts at 7 with size 6 and at 11 with size
    // 10. Six records end at byte 36 or 60, just before the count byte.
    const int base = size * k + 1;
    report[base] = static_cast<unsigned char>(status);
    report[base + 1] = static_cast<unsigned char>(id);
    put16(report, base + 2, x);
    put16(report, base + 4, y);
    // With size 6 the width and height arguments are dropped, because base + 6 is already the
    // status byte of the next record.
    if (size == 10) {
        put16(report, base + 6, width);
        put16(report, base + 8, height);
    }
}

// The values are taken in the declaration order of the fields, so a reordered _PointData would
// silently swap the expectations here.
_PointData point(int id, int state, int status, int x, int y, int width, int height, int handle)
{
    return _PointData{id, state, status, x, y, width, height, handle};
}

// Compares field by field, so that a failure names the field that differs.
void expectPoint(const _PointData& actual, const _PointData& expected)
{
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.state, expected.state);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.handle, expected.handle);
}

// What the IR and E-series decoders leave in a slot that no record reached: even the handle is 0.
// Unused OI slots do carry the handle, so the OI tests spell out their expectation instead.
const _PointData kEmpty{};

// One row of the routing table. The firmware limits appear with the codes on both sides of the
// edge, such as 0x2FFF and 0x3000, or 0x5FFF and 0x6000.
struct RouteCase
{
    const char* name;
    uint32_t devType;
    uint16_t firmware;
    Report report;
    ReportRoute route;
};

class RouteTest : public testing::TestWithParam<RouteCase>
{
};

// The route follows from the record and the report alone, so no state tables take part.
TEST_P(RouteTest, GoesWhereTheFamilyAndFirmwareSay)
{
    const RouteCase& c = GetParam();
    EXPECT_EQ(routeReport(frame(c.devType, c.firmware), c.report), c.route) << c.name;
}

// Rows with devType 2 ignore the firmware, while devType 0 and 3 are handled like family 1. In
// family 1 the firmware picks the touch format: FC C1 00 below 0x3000, FB as E series from 0x6000
// to 0x6FFF, and FB as IR for the other codes from 0x3000 on. The same bytes FC C1 00 are a touch
// for old firmware and a reply from 0x3000 on, so a report can't be judged by its bytes alone.
// Firmware 0, meaning not read yet, counts as old.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteTest,
    testing::Values(
        RouteCase{"family 2 touch", 2, 0, reportOf({0xFD, 0x00}), ReportRoute::OITouch},
        RouteCase{"family 2 reply", 2, 0, reportOf({0xFD, 0x0C}), ReportRoute::CommandReply},
        RouteCase{"family 2 FB raw only", 2, 0x3000, reportOf({0xFB}), ReportRoute::None},
        RouteCase{"family 2 FC raw only", 2, 0x2000, reportOf({0xFC, 0xC1, 0x00}), ReportRoute::None},
        RouteCase{"old firmware touch", 1, 0x2101, reportOf({0xFC, 0xC1, 0x00}), ReportRoute::OldIRTouch},
        RouteCase{"unread firmware touch", 1, 0, reportOf({0xFC, 0xC1, 0x00}), ReportRoute::OldIRTouch},
        RouteCase{"old firmware FC C1 01", 1, 0x2101, reportOf({0xFC, 0xC1, 0x01}), ReportRoute::CommandReply},
        RouteCase{"old firmware FC 06", 1, 0x2FFF, reportOf({0xFC, 0x06}), ReportRoute::CommandReply},
        RouteCase{"old firmware FB", 1, 0x2FFF, reportOf({0xFB}), ReportRoute::None},
        RouteCase{"IR from 0x3000", 1, 0x3000, reportOf({0xFB}), ReportRoute::IRTouch},
        RouteCase{"IR FC C1 00 is a reply", 1, 0x3000, reportOf({0xFC, 0xC1, 0x00}), ReportRoute::CommandReply},
        RouteCase{"IR to 0x5FFF", 1, 0x5FFF, reportOf({0xFB}), ReportRoute::IRTouch},
        RouteCase{"E series from 0x6000", 1, 0x6000, reportOf({0xFB}), ReportRoute::ESeriesTouch},
        RouteCase{"E series to 0x6FFF", 1, 0x6FFF, reportOf({0xFB}), ReportRoute::ESeriesTouch},
        RouteCase{"E series reply", 1, 0x6000, reportOf({0xFC, 0xA9}), ReportRoute::CommandReply},
        RouteCase{"E series FD", 1, 0x6000, reportOf({0xFD, 0x00}), ReportRoute::None},
        RouteCase{"IR from 0x7000", 1, 0x7000, reportOf({0xFB}), ReportRoute::IRTouch},
        RouteCase{"IR at 0xFFFF", 1, 0xFFFF, reportOf({0xFB}), ReportRoute::IRTouch},
        RouteCase{"other devType is family 1", 3, 0x3000, reportOf({0xFB}), ReportRoute::IRTouch},
        RouteCase{"zero devType FD", 0, 0x3000, reportOf({0xFD, 0x00}), ReportRoute::None}),
    CaseNameOf());

// The state kept from the report before, the status byte of the new record, and the state that
// must come out. States 1, 2 and 3 are down, move and up; 0 is no contact.
struct RuleCase
{
    int previous;
    int status;
    int state;
};

// Status 1 continues a contact as a move if the previous state was 1 or 2, and otherwise starts a
// new one with down. Status 0 ends a running contact with an up and gives 0 once it has ended.
// Other status values give 0 whatever came before.
TEST(StateRules, OldIR)
{
    for (const RuleCase& c : std::vector<RuleCase>{{1, 1, 2},
                                                   {2, 1, 2},
                                                   {0, 1, 1},
                                                   {3, 1, 1},
                                                   {1, 0, 3},
                                                   {2, 0, 3},
                                                   {0, 0, 0},
                                                   {3, 0, 0},
                                                   {1, 2, 0},
                                                   {2, 3, 0},
                                                   {0, 0xFF, 0}})
        EXPECT_EQ(oldIRState(c.previous, c.status), c.state) << c.previous << " " << c.status;
}

// Here status 3 is the touching one and status 2 the lifted one. Down comes out only for previous
// state 0: after an up (3) a new contact is a move, where the old IR rule gives down.
TEST(StateRules, IRAndESeries)
{
    for (const RuleCase& c : std::vector<RuleCase>{{0, 3, 1},
                                                   {1, 3, 2},
                                                   {2, 3, 2},
                                                   {3, 3, 2},
                                                   {1, 2, 3},
                                                   {2, 2, 3},
                                                   {0, 2, 0},
                                                   {3, 2, 0},
                                                   {1, 1, 0},
                                                   {2, 0, 0},
                                                   {1, 0xFF, 0}})
        EXPECT_EQ(irState(c.previous, c.status), c.state) << c.previous << " " << c.status;
}

// The status byte gives the state directly: 0 is down, 7 move, 4 up, the others tried here give 0.
// The previous column is a filler, since oiState takes no previous state.
TEST(StateRules, OI)
{
    for (const RuleCase& c : std::vector<RuleCase>{{0, 0, 1}, {0, 7, 2}, {0, 4, 3}, {0, 1, 0}, {0, 3, 0}, {0, 0xFF, 0}})
        EXPECT_EQ(oiState(c.status), c.state) << c.status;
}

// Point 0 has its status at byte 3 with x and y from 4, point 1 its status at byte 10 with x and y
// from 11. The sizes stand together from byte 17: width and height of point 0, then of point 1.
// Different values in each place and 0xEE in the gaps make a shifted offset visible.
TEST(OldIRDecoder, FillsBothPointsFromTheirPlaces)
{
    Report report = reportOf({0xFC, 0xC1, 0x00, 1});
    put16(report, 4, 0x0102);
    put16(report, 6, 0x0304);
    report[8] = report[9] = 0xEE;  // not read
    report[10] = 0;
    put16(report, 11, 0x0506);
    put16(report, 13, 0x0708);
    report[15] = report[16] = 0xEE;
    put16(report, 17, 11);
    put16(report, 19, 12);
    put16(report, 21, 13);
    put16(report, 23, 14);
    report[25] = 0xEE;
    PointStateTables tables;
    const TouchPoints touch = decodeTouchReport(ReportRoute::OldIRTouch, frame(1, 0x2101, false, 9), report, tables);
    ASSERT_EQ(touch.count, 2);
    // Status 1 on fresh tables is a down. Point 1 has status 0 and so state 0, yet it still
    // carries its id, coordinates, size and handle.
    expectPoint(touch.points[0], point(0, 1, 1, 0x0102, 0x0304, 11, 12, 9));
    expectPoint(touch.points[1], point(1, 0, 0, 0x0506, 0x0708, 13, 14, 9));
}

// The tables live outside the loop, since each state builds on the one before. Statuses 1, 1, 0,
// 0, 1 give down, move, up, none, down: the second 0 brings the stored state back to 0.
TEST(OldIRDecoder, PointZeroWalksThroughDownMoveUp)
{
    PointStateTables tables;
    std::vector<int> states;
    for (int status : {1, 1, 0, 0, 1}) {
        const Report report = reportOf({0xFC, 0xC1, 0x00, status});
        states.push_back(decodeTouchReport(ReportRoute::OldIRTouch, frame(1, 0), report, tables).points[0].state);
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 0, 1}));
}

// The contact id chooses the slot, not the place of the record: record 0 with id 2 fills slot 2,
// and record 1 with id 4 fills slot 4.
TEST(IRDecoder, PlacesEachRecordInTheSlotOfItsContactId)
{
    Report report = reportOf({0xFB});
    putRecord(report, 6, 0, 3, 2, 100, 200);
    putRecord(report, 6, 1, 3, 4, 300, 400);
    // The count follows six records of six bytes: 6 * 6 + 1 = 37.
    report[37] = 2;
    PointStateTables tables;
    const TouchPoints touch = decodeTouchReport(ReportRoute::IRTouch, frame(1, 0x3320), report, tables);
    // The count of the result is the number of slots, not of contacts: six here although two
    // records came in.
    ASSERT_EQ(touch.count, 6);
    expectPoint(touch.points[2], point(2, 1, 3, 100, 200, 0, 0, 7));
    expectPoint(touch.points[4], point(4, 1, 3, 300, 400, 0, 0, 7));
    for (int slot : {0, 1, 3, 5})
        expectPoint(touch.points[slot], kEmpty);
}

// Ten-byte records move the count to 6 * 10 + 1 = 61. Byte 37 then lies inside record 3, which
// covers bytes 31 to 40, and its 0 would hide both contacts if it were taken for the count.
TEST(IRDecoder, WidthDataUsesTenByteRecordsAndTheCountAt61)
{
    Report report = reportOf({0xFB});
    putRecord(report, 10, 0, 3, 0, 10, 20, 30, 40);
    putRecord(report, 10, 1, 3, 5, 50, 60, 70, 80);
    report[37] = 0;  // the count without width data: must not be used
    report[61] = 2;
    PointStateTables tables;
    const TouchPoints touch = decodeTouchReport(ReportRoute::IRTouch, frame(1, 0x3320, true), report, tables);
    expectPoint(touch.points[0], point(0, 1, 3, 10, 20, 30, 40, 7));
    expectPoint(touch.points[5], point(5, 1, 3, 50, 60, 70, 80, 7));
}

TEST(IRDecoder, WithoutWidthDataWidthAndHeightAreZero)
{
    Report report = reportOf({0xFB});
    putRecord(report, 6, 0, 3, 1, 10, 20);
    report[7] = 0x55;  // would be width with 10-byte records: here it starts record 1
    report[37] = 1;
    report[61] = 6;
    PointStateTables tables;
    const TouchPoints touch = decodeTouchReport(ReportRoute::IRTouch, frame(1, 0x3320), report, tables);
    expectPoint(touch.points[1], point(1, 1, 3, 10, 20, 0, 0, 7));
    // Record 1 begins at byte 7 and has contact id 0. Had the 6 at byte 61 been taken for the
    // count, that record would have landed in slot 0 with status 0x55.
    expectPoint(touch.points[0], kEmpty);
}

// Record 0 is complete, but byte 37 is 0, so it must not be decoded. Leftover records behind a
// zero count give no contact.
TEST(IRDecoder, CountZeroGivesSixEmptyPoints)
{
    Report report = reportOf({0xFB});
    putRecord(report, 6, 0, 3, 1, 10, 20);
    PointStateTables tables;
    const TouchPoints touch = decodeTouchReport(ReportRoute::IRTouch, frame(1, 0x3320), report, tables);
    ASSERT_EQ(touch.count, 6);
    for (const _PointData& each : touch.points)
        expectPoint(each, kEmpty);
}

// Record 3 carries contact id 6, which has no slot. It is dropped, so slot 3 stays empty while the
// records after it are still read.
TEST(IRDecoder, ReadsAtMostSixRecordsAndSkipsContactIdsFromSix)
{
    for (bool widthData : {false, true}) {
        const int size = widthData ? 10 : 6;
        Report report = reportOf({0xFB});
        for (int k = 0; k < 6; ++k)
            putRecord(report, size, k, 3, k == 3 ? 6 : k, k + 1, k + 1, 1, 1);
        // This is the count byte, 37 or 61, and also where a seventh record would start. Reading
        // that record would take 9 as its status and the following 0 as its id, and so overwrite
        // slot 0.
        report[6 * size + 1] = 9;
        PointStateTables tables;
        const TouchPoints touch = decodeTouchReport(ReportRoute::IRTouch, frame(1, 0x3320, widthData), report, tables);
        ASSERT_EQ(touch.count, 6);
        // Record k holds k + 1 as x, so a slot left at zero can't pass for a filled one.
        for (int slot : {0, 1, 2, 4, 5})
            EXPECT_EQ(touch.points[slot].x, slot + 1);
        expectPoint(touch.points[3], kEmpty);
    }
}

// Sends one report per status, each with a single record for the contact, and collects the state
// found in its slot. The tables are the caller's, so a second call goes on from where the first
// one ended. The id is used as an index into the points, and the device must be without width
// data, because the report is built from six-byte records with the count at 37.
std::vector<int> irStates(PointStateTables& tables, ReportRoute route, const _TsrDeviceInfo& device, int id,
                          std::initializer_list<int> statuses)
{
    std::vector<int> states;
    for (int status : statuses) {
        Report report = reportOf({0xFB});
        putRecord(report, 6, 0, status, id, 1, 1);
        report[37] = 1;
        states.push_back(decodeTouchReport(route, device, report, tables).points[id].state);
    }
    return states;
}

// Two lifted reports in a row matter here: the first gives up (3), the second gives 0, and only
// from 0 does the next contact begin with a down.
TEST(IRDecoder, ContactWalksThroughDownMoveUpAndAContactAfterAnUpIsAMove)
{
    PointStateTables tables;
    EXPECT_EQ(irStates(tables, ReportRoute::IRTouch, frame(1, 0x3320), 2, {3, 3, 2, 2, 3}),
              (std::vector<int>{1, 2, 3, 0, 1}));
    // Continues from state 1, so the first contact is a move. After the single up the stored state
    // is 3, and the contact that follows is a move (2), not a down.
    EXPECT_EQ(irStates(tables, ReportRoute::IRTouch, frame(1, 0x3320), 2, {3, 2, 3}), (std::vector<int>{2, 3, 2}));
}

// Previous states are kept by contact id and not by handle. The first frame leaves id 1 in state
// 1, so the first contact of the second frame, with another handle and firmware, comes out as a
// move.
TEST(IRDecoder, FramesShareOnePreviousStatePerContactId)
{
    PointStateTables tables;
    EXPECT_EQ(irStates(tables, ReportRoute::IRTouch, frame(1, 0x3320, false, 3), 1, {3}), std::vector<int>{1});
    EXPECT_EQ(irStates(tables, ReportRoute::IRTouch, frame(1, 0x7000, false, 4), 1, {3}), std::vector<int>{2});
}

// The IR report sent first leaves id 0 in state 1. If the E series used the same previous states,
// its first contact would be a move (2) instead of the down expected below.
TEST(ESeriesDecoder, ReadsTwoRecordsIntoTwoSlotsWithItsOwnStates)
{
    PointStateTables tables;
    irStates(tables, ReportRoute::IRTouch, frame(1, 0x3320), 0, {3});  // IR state of id 0 is now 1
    Report report = reportOf({0xFB});
    putRecord(report, 6, 0, 3, 0, 10, 20);
    putRecord(report, 6, 1, 3, 1, 30, 40);
    putRecord(report, 6, 2, 3, 1, 99, 99);  // a third record is never read
    report[37] = 0;                         // nor is a count
    const TouchPoints touch = decodeTouchReport(ReportRoute::ESeriesTouch, frame(1, 0x6000), report, tables);
    ASSERT_EQ(touch.count, 2);
    expectPoint(touch.points[0], point(0, 1, 3, 10, 20, 0, 0, 7));
    // The third record also has contact id 1. Finding 30 and 40 here, not 99, shows that it did
    // not overwrite the second.
    expectPoint(touch.points[1], point(1, 1, 3, 30, 40, 0, 0, 7));
}

// Contact id 2 is past the two slots: it lands in no place at all, not in
// the third of the six places the points have room for.
TEST(ESeriesDecoder, SkipsContactIdsFromTwoAndReadsWidthData)
{
    Report report = reportOf({0xFB});
    putRecord(report, 10, 0, 3, 2, 10, 20, 30, 40);
    putRecord(report, 10, 1, 3, 1, 50, 60, 70, 80);
    PointStateTables tables;
    const TouchPoints touch = decodeTouchReport(ReportRoute::ESeriesTouch, frame(1, 0x6FFF, true), report, tables);
    EXPECT_EQ(touch.count, 2);
    expectPoint(touch.points[1], point(1, 1, 3, 50, 60, 70, 80, 7));
    // Slot 0 is empty as well: the record with id 2 is dropped, not moved to a free slot.
    for (int slot : {0, 2, 3, 4, 5})
        expectPoint(touch.points[slot], kEmpty);
}

// Lays out an OI report: six-byte records at bytes 2 and 8, the count at 14, and the sizes apart
// from them at 15 and 19. The count is passed separately, so a test can give one that does not
// match its records. At most two records fit, because a third would begin on the count byte.
Report oiReport(int count, std::initializer_list<std::initializer_list<int>> records)
{
    Report report = reportOf({0xFD, 0x00});
    int k = 0;
    for (const auto& record : records) {
        // The fields are read through a bare pointer, so each inner list must hold all six values.
        const int* field = record.begin();  // status, contact, x, y, width, height
        report[2 + 6 * k] = static_cast<unsigned char>(field[0]);
        report[3 + 6 * k] = static_cast<unsigned char>(field[1]);
        put16(report, 4 + 6 * k, field[2]);
        put16(report, 6 + 6 * k, field[3]);
        put16(report, 15 + 4 * k, field[4]);
        put16(report, 17 + 4 * k, field[5]);
        ++k;
    }
    report[14] = static_cast<unsigned char>(count);
    return report;
}

// The slot is the contact id less one: contact 2 from the first record fills slot 1 and contact 1
// fills slot 0. The id of the point is the slot number, not the contact id of the report.
TEST(OIDecoder, ContactIdsCountFromOne)
{
    PointStateTables tables;
    const Report report = oiReport(2, {{0, 2, 100, 200, 5, 6}, {7, 1, 300, 400, 7, 8}});
    const TouchPoints touch = decodeTouchReport(ReportRoute::OITouch, frame(2, 0, false, 11), report, tables);
    ASSERT_EQ(touch.count, 2);
    expectPoint(touch.points[1], point(1, 1, 0, 100, 200, 5, 6, 11));
    expectPoint(touch.points[0], point(0, 2, 7, 300, 400, 7, 8, 11));
}

// Both slots get the handle before any record is read, so it is there even with a count of 0. The
// id of slot 1 stays 0 too, as ids are set by records.
TEST(OIDecoder, CountZeroGivesTwoPointsWithOnlyTheHandle)
{
    PointStateTables tables;
    const Report report = oiReport(0, {{0, 1, 100, 200, 5, 6}});
    const TouchPoints touch = decodeTouchReport(ReportRoute::OITouch, frame(2, 0, false, 11), report, tables);
    ASSERT_EQ(touch.count, 2);
    for (int slot : {0, 1})
        expectPoint(touch.points[slot], point(0, 0, 0, 0, 0, 0, 0, 11));
}

// Contact 0 is not turned into slot -1 but falls together with contact 1 in slot 0. The second
// record then replaces the first, giving status 4, state 3 and coordinates 2, 2.
TEST(OIDecoder, ContactIdsZeroAndOneShareSlotZeroAndTheLaterWins)
{
    PointStateTables tables;
    const Report report = oiReport(2, {{0, 0, 1, 1, 0, 0}, {4, 1, 2, 2, 0, 0}});
    const TouchPoints touch = decodeTouchReport(ReportRoute::OITouch, frame(2, 0), report, tables);
    expectPoint(touch.points[0], point(0, 3, 4, 2, 2, 0, 0, 7));
    expectPoint(touch.points[1], point(0, 0, 0, 0, 0, 0, 0, 7));
}

// A count of 200 must not lead past the two records there is room for. Contacts 3 and 255 would be
// slots 2 and 254, so both records are dropped.
TEST(OIDecoder, SkipsSlotsFromTwoAndReadsAtMostTwoRecords)
{
    PointStateTables tables;
    const Report report = oiReport(200, {{0, 3, 1, 1, 0, 0}, {9, 255, 2, 2, 0, 0}});
    const TouchPoints touch = decodeTouchReport(ReportRoute::OITouch, frame(2, 0), report, tables);
    for (int slot : {0, 1})
        expectPoint(touch.points[slot], point(0, 0, 0, 0, 0, 0, 0, 7));
}

// The rows share one set of tables, and still each state follows from the status of its own
// report: 5 right after an up gives 0.
TEST(OIDecoder, StatusGivesTheState)
{
    PointStateTables tables;
    for (const RuleCase& c : std::vector<RuleCase>{{0, 0, 1}, {0, 7, 2}, {0, 4, 3}, {0, 5, 0}}) {
        const Report report = oiReport(1, {{c.status, 1, 1, 1, 0, 0}});
        EXPECT_EQ(decodeTouchReport(ReportRoute::OITouch, frame(2, 0), report, tables).points[0].state, c.state);
    }
}

// A count of 0 tells the caller that there is nothing to deliver for a reply or an unrouted
// report.
TEST(Decoders, OtherRoutesGiveNoPoints)
{
    PointStateTables tables;
    EXPECT_EQ(decodeTouchReport(ReportRoute::CommandReply, frame(1, 0x3320), reportOf({0xFC}), tables).count, 0);
    EXPECT_EQ(decodeTouchReport(ReportRoute::None, frame(1, 0x3320), reportOf({0x01}), tables).count, 0);
}

// Bytes 5 to 11 hold 11 to 77. Below 0x3000 detailA is the three bytes from 5, low byte first,
// giving 0x332211, and detailB the two from 9, giving 0x6655. From 0x3000 on detailB comes first,
// at 5, giving 0x2211, and detailA takes the four bytes from 8, giving 0x77665544.
TEST(DetailReply, OlderFirmwareLaysTheDetailsOutDifferently)
{
    struct Case
    {
        uint16_t firmware;
        uint32_t detailA;
        uint16_t detailB;
    };
    for (const Case& c :
         {Case{0x2101, 0x332211, 0x6655}, Case{0x2FFF, 0x332211, 0x6655}, Case{0x3000, 0x77665544, 0x2211}}) {
        Report reply = reportOf({0xFC, 0xA3, 0x80, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
        // The firmware code at bytes 22 and 23 selects the layout. The device starts at zero, so
        // the code has to be taken from this same reply before the details are read.
        put16(reply, 22, c.firmware);
        _TsrDeviceInfo device{};
        applyDetailReply(reply, device);
        EXPECT_EQ(device.firmware, c.firmware);
        EXPECT_EQ(device.detailA, c.detailA) << std::hex << c.firmware;
        EXPECT_EQ(device.detailB, c.detailB) << std::hex << c.firmware;
    }
}

// The second byte is not compared with that of the request: FC 00 is accepted too. What must be
// kept out is FC C1 00, the touch report of old firmware.
TEST(DetailReply, OnlyFCReportsThatAreNoOldTouchReportAnswer)
{
    EXPECT_TRUE(isDetailReply(reportOf({0xFC, 0xA3}), kReportSize));
    EXPECT_TRUE(isDetailReply(reportOf({0xFC, 0x00}), kReportSize));
    EXPECT_FALSE(isDetailReply(reportOf({0xFC, 0xC1, 0x00}), kReportSize));
    EXPECT_FALSE(isDetailReply(reportOf({0xFB, 0xA3}), kReportSize));
    EXPECT_EQ(detailRequest(), reportOf({0xFC, 0xA3, 0x00}));
}

// The firmware code ends at byte 23, so 24 bytes are the least that will do. The length is passed
// beside the report because the zeroed tail hides how much was read, and a cut-off reply would
// otherwise look like firmware 0.
TEST(DetailReply, OnlyReportsThatReachTheFirmwareCodeAnswer)
{
    const Report reply = reportOf({0xFC, 0xA3, 0x80});
    EXPECT_TRUE(isDetailReply(reply, 24));
    EXPECT_FALSE(isDetailReply(reply, 23));
    EXPECT_FALSE(isDetailReply(reply, 1));
    EXPECT_FALSE(isDetailReply(reply, 0));
}

// A negative length, such as a failed read returns, and a null source both give an empty report. A
// length of 70 is more than a report holds and is cut down.
TEST(Report, ClampsLengthsAndZeroesTheTail)
{
    const unsigned char source[70] = {1, 2, 3, 4};
    EXPECT_EQ(reportFrom(source, 2), reportOf({1, 2}));
    EXPECT_EQ(reportFrom(source, -5), Report{});
    EXPECT_EQ(reportFrom(source, 70)[3], 4);
    EXPECT_EQ(reportFrom(nullptr, 10), Report{});
}

}  // namespace
