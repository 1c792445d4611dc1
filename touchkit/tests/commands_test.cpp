/*
 * Runs the kit's commands against emulated frames and checks both ends: the bytes a frame receives
 * and the result the caller gets. The fixture plugs in one frame for each command form, plus one
 * just below R2, before the kit starts. Tests take a copy of a frame's record, run a command with
 * it and often compare the traffic caught by `sentDuring`. Where the answer matters, a test
 * replaces the frame's responder; others send reports unasked and follow them to the touch and raw
 * callbacks.
 */
#include "kitfixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Frames of every command form, on fixed nodes.
enum Node : int
{
    kFamily2 = 1,
    kR1 = 2,
    kR0 = 3,
    kR2 = 4,
    kR3 = 5,
    // Firmware 0x3313, the last value before R2 begins at 0x3314, for commands that must be
    // refused there.
    kR2Below = 6
};

class CommandTest : public KitTest
{
protected:
    // All frames are added before `init`, which must list all six, since the tests look their
    // records up by node. The R0 to R3 frames have the lowest firmware of their range, so an edge
    // moved upwards would fail here too.
    void SetUp() override
    {
        add(kFamily2, 0x0101);
        add(kR1, 0x0001, 0x3118);
        add(kR0, 0x0002, 0x2101);
        add(kR2, 0x0003, 0x3314);
        add(kR3, 0x0004, 0x3320);
        add(kR2Below, 0x0005, 0x3313);
        ASSERT_EQ(init(), 6);
    }

    // `node` must be one that `SetUp` added, because the search has no other end.
    EmulatedFrame& frameOn(int node)
    {
        for (size_t i = 0;; ++i) {
            if (frames[i].node() == node)
                return frames[i];
        }
    }

    // What the frame on `node` receives while `operation` runs (the detail request left out).
    std::vector<FrameReport> sentDuring(int node, const std::function<void()>& operation)
    {
        EmulatedFrame& frame = frameOn(node);
        // The frame has already been sent requests while it was being listed, so only what comes
        // after this count belongs to the operation.
        const size_t before = frame.received().size();
        operation();
        // A marker behind the command shows that everything before it arrived.
        _TsrDeviceInfo device = record(node);
        // Byte 1 holds the count, which grows with each call, so the wait below can't be satisfied
        // by an earlier call's marker.
        FrameReport marker = frameReport({0x7E, static_cast<int>(before)});
        // A null reply of length 0 asks for no answer, so this works whatever the frame's
        // responder does.
        EXPECT_TRUE(kit->SendData(&device, marker.data(), 64, nullptr, 0));
        EXPECT_TRUE(frame.waitForReceived(marker));
        std::vector<FrameReport> all = frame.received();
        std::vector<FrameReport> sent(all.begin() + static_cast<long>(before), all.end());
        // The marker was sent last, so a report behind it would mean that something else is
        // writing to the frame.
        EXPECT_EQ(sent.back(), marker);
        sent.pop_back();
        return sent;
    }
};

using Operation = std::function<bool(TessaroInterface&, _TsrDeviceInfo*)>;

// One command on one frame, the frame's reports the case is about and the
// command's result.
struct CommandRow
{
    const char* name;
    int node;
    Operation operation;
    // What the frame must receive in `EveryCommandRowSendsItsExactBytes`, but what it answers in
    // `RepliesMustMatch`.
    std::vector<FrameReport> reports;
    bool result;
};

// This and the functions below give every command the same signature, so that a table row can hold
// any of them.
bool enableTouch(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    return kit.EnableTouch(device);
}
bool disableTouch(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    return kit.DisableTouch(device);
}
bool enableRawData(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    return kit.EnableRawData(device);
}
bool disableRawData(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    return kit.DisableRawData(device);
}
bool uniqueId(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    // The id is thrown away: the rows check only the result and the traffic.
    unsigned char id[16];
    return kit.GetUniqueID(device, id);
}
bool widthOn(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    return kit.SetWidthDataEnable(device, true);
}
bool widthOff(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    return kit.SetWidthDataEnable(device, false);
}
bool model(TessaroInterface& kit, _TsrDeviceInfo* device)
{
    // Room for the longest model text, 59 bytes, and its NUL.
    char text[60];
    return kit.GetProductModel(device, text);
}

// The settings block the emulated family-2 frame holds, stored back with raw data on or off.
FrameReport storedBlock(bool on)
{
    FrameReport block{};
    // Bytes 0 and 1 become the write command's header and byte 5 is the raw-data switch. The
    // others must come back as the frame gave them, so byte 6 stays 0x06; a command that built a
    // fresh block instead of changing the one it read would fail.
    for (size_t i = 2; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i);
    block[0] = 0xFE;
    block[1] = 0x08;
    block[5] = on ? 0x01 : 0x00;
    return block;
}

// A supported command must send exactly the listed reports, in order. An unsupported one must
// return false and send nothing at all. Raw data on family 2 takes two reports, because the
// settings block is read before it is stored.
TEST_F(CommandTest, EveryCommandRowSendsItsExactBytes)
{
    // The reports are what the frame receives.
    const std::vector<CommandRow> rows = {
        {"EnableTouch family 2", kFamily2, enableTouch, {frameReport({0xFE, 0x02})}, true},
        {"EnableTouch R1", kR1, enableTouch, {frameReport({0xFC, 0x30, 0, 0, 0, 0xFF})}, true},
        {"EnableTouch R0", kR0, enableTouch, {frameReport({0xFC, 0x06, 0x01})}, true},
        {"DisableTouch family 2", kFamily2, disableTouch, {frameReport({0xFE, 0x00})}, true},
        {"DisableTouch R1", kR1, disableTouch, {frameReport({0xFC, 0x30, 0, 0, 0, 0xCC})}, true},
        {"DisableTouch R0", kR0, disableTouch, {frameReport({0xFC, 0x06, 0x00})}, true},
        {"EnableRawData family 2", kFamily2, enableRawData, {frameReport({0xFE, 0x0C}), storedBlock(true)}, true},
        {"EnableRawData R1", kR1, enableRawData, {frameReport({0xFC, 0x30, 0x01, 0x01, 0x00, 0x01})}, true},
        {"EnableRawData R0", kR0, enableRawData, {frameReport({0xFC, 0x30, 0x01, 0x01, 0x00, 0x01})}, true},
        {"DisableRawData family 2", kFamily2, disableRawData, {frameReport({0xFE, 0x0C}), storedBlock(false)}, true},
        {"DisableRawData R1", kR1, disableRawData, {frameReport({0xFC, 0x30, 0x01, 0x01, 0x00, 0x00})}, true},
        {"DisableRawData R0", kR0, disableRawData, {frameReport({0xFC, 0x30, 0x01, 0x01, 0x00, 0x00})}, true},
        {"GetUniqueID family 2", kFamily2, uniqueId, {frameReport({0xFE, 0x60})}, true},
        {"GetUniqueID R2", kR2, uniqueId, {frameReport({0xFC, 0xA9, 0x00})}, true},
        {"GetUniqueID below R2", kR2Below, uniqueId, {}, false},
        {"SetWidthDataEnable on R3", kR3, widthOn, {frameReport({0xFC, 0x30, 0x06, 0, 0, 0x01})}, true},
        {"SetWidthDataEnable off R3", kR3, widthOff, {frameReport({0xFC, 0x30, 0x06, 0, 0, 0x00})}, true},
        {"SetWidthDataEnable family 2", kFamily2, widthOn, {}, false},
        {"SetWidthDataEnable R2", kR2, widthOn, {}, false},
        {"GetProductModel R3", kR3, model, {frameReport({0xFC, 0xA3, 0x01})}, true},
        {"GetProductModel family 2", kFamily2, model, {}, false},
        {"GetProductModel R2", kR2, model, {}, false},
    };
    for (const CommandRow& row : rows) {
        // Starts as the opposite of the expected result, so a row passes only if the operation
        // really set it.
        bool result = !row.result;
        const auto sent = sentDuring(row.node, [&] {
            // Read anew for each row, since an earlier row may have changed the listed record, as
            // `SetWidthDataEnable` does.
            _TsrDeviceInfo device = record(row.node);
            result = row.operation(*kit, &device);
        });
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(sent, row.reports) << row.name;
    }
}

TEST_F(CommandTest, FirmwareOutsideEveryRangeSupportsNoCommand)
{
    // Values just outside the ranges: below R0, between R0 and R1, in the gap at 0x4000 and above
    // 0x6FFF.
    for (uint16_t firmware : {0x0000, 0x2100, 0x3000, 0x3117, 0x4000, 0x4001, 0x7000, 0xFFFF}) {
        _TsrDeviceInfo device = record(kR1);
        device.firmware = firmware;  // the caller's record selects the form
        unsigned char id[16];
        char text[60];
        const auto sent = sentDuring(kR1, [&] {
            EXPECT_FALSE(kit->EnableTouch(&device)) << std::hex << firmware;
            EXPECT_FALSE(kit->DisableRawData(&device)) << std::hex << firmware;
            EXPECT_FALSE(kit->GetUniqueID(&device, id)) << std::hex << firmware;
            EXPECT_FALSE(kit->SetWidthDataEnable(&device, true)) << std::hex << firmware;
            EXPECT_FALSE(kit->GetProductModel(&device, text)) << std::hex << firmware;
        });
        // The refusal must come before anything is written, not from a missing reply.
        EXPECT_TRUE(sent.empty()) << std::hex << firmware;
    }
}

// Uses the R3 frame because it supports both the unique id and the model, so the null pointer is
// the only reason left to refuse.
TEST_F(CommandTest, NullArgumentsSendNothing)
{
    const auto sent = sentDuring(kR3, [&] {
        _TsrDeviceInfo device = record(kR3);
        EXPECT_FALSE(kit->GetUniqueID(&device, nullptr));
        EXPECT_FALSE(kit->GetProductModel(&device, nullptr));
        unsigned char id[16];
        char text[60];
        EXPECT_FALSE(kit->EnableTouch(nullptr));
        EXPECT_FALSE(kit->DisableTouch(nullptr));
        EXPECT_FALSE(kit->EnableRawData(nullptr));
        EXPECT_FALSE(kit->DisableRawData(nullptr));
        EXPECT_FALSE(kit->GetUniqueID(nullptr, id));
        EXPECT_FALSE(kit->SetWidthDataEnable(nullptr, true));
        EXPECT_FALSE(kit->GetProductModel(nullptr, text));
    });
    EXPECT_TRUE(sent.empty());
}

TEST_F(CommandTest, UniqueIdAndModelComeFromTheReplies)
{
    // These two frames are asked with different requests, FE 60 and FC A9 00, and their replies
    // have different layouts to read the id from.
    for (int node : {kFamily2, kR2}) {
        _TsrDeviceInfo device = record(node);
        unsigned char id[16] = {};
        ASSERT_TRUE(kit->GetUniqueID(&device, id));
        EXPECT_EQ(std::memcmp(id, frameOn(node).uniqueId.data(), 16), 0);
    }
    _TsrDeviceInfo device = record(kR3);
    char text[60];
    // Without the filler, a zero already in the buffer could hide a missing NUL.
    std::memset(text, 0x7F, sizeof text);
    ASSERT_TRUE(kit->GetProductModel(&device, text));
    EXPECT_STREQ(text, "TF-100");
}

TEST_F(CommandTest, ModelTextIsClampedTo59Bytes)
{
    // One length below the limit, one on it and one larger than the report itself.
    for (int length : {8, 59, 200}) {
        FrameReport answer = frameReport({0xFC, 0xA3, 0x81, length, 0x00});
        // The letters follow the position, so text copied from a wrong offset would differ: the
        // first one, at byte 5, is f.
        for (size_t i = 5; i < answer.size(); ++i)
            answer[i] = static_cast<unsigned char>('a' + i % 26);
        frameOn(kR3).setResponder([answer](const FrameReport&) { return std::vector<FrameReport>{answer}; });
        _TsrDeviceInfo device = record(kR3);
        char text[61];
        std::memset(text, 0x7F, sizeof text);
        ASSERT_TRUE(kit->GetProductModel(&device, text));
        // For 200 this gives 59, the bytes left in a 64-byte report after the 5 in front of the
        // text.
        const size_t expected = std::min(length, 59);
        EXPECT_EQ(std::string(text), std::string(answer.begin() + 5, answer.begin() + 5 + static_cast<long>(expected)));
        // Callers need only pass 60 bytes, so index 60 is the first one the kit must not touch.
        EXPECT_EQ(text[60], 0x7F);
    }
}

// Gives the same replies to whatever command comes; an empty list makes the frame silent.
std::function<std::vector<FrameReport>(const FrameReport&)> answering(std::vector<FrameReport> replies)
{
    return [replies](const FrameReport&) { return replies; };
}

// The accepted reports show how loose each check is. `EnableTouch` on R1 ignores the sub-command,
// so 0x77 passes, while raw data and width data insist on their own. Old firmware takes any 0xFC
// report except FC C1 00, which is routed to the touch decoder and so never becomes a reply.
TEST_F(CommandTest, RepliesMustMatch)
{
    // The reports are the frame's answers.
    const std::vector<CommandRow> cases = {
        {"right ack", kR1, enableTouch, {frameReport({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x77})}, true},
        {"ack of another command", kR1, enableTouch, {frameReport({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x31})}, false},
        {"ack with a wrong header byte", kR1, enableTouch, {frameReport({0xFC, 0xFE, 0x81, 0x03, 0x00, 0x30})}, false},
        {"raw data ack of another sub-command",
         kR1,
         enableRawData,
         {frameReport({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x02})},
         false},
        {"no reply", kR1, enableTouch, {}, false},
        {"any reply for old firmware", kR0, enableTouch, {frameReport({0xFC, 0x55})}, true},
        {"an old touch report is no reply", kR0, enableTouch, {frameReport({0xFC, 0xC1, 0x00})}, false},
        {"unique id with a non-zero status", kFamily2, uniqueId, {frameReport({0xFD, 0x60, 0, 0, 0x01})}, false},
        {"unique id of another kind", kR2, uniqueId, {frameReport({0xFC, 0xA9, 0x81})}, false},
        {"model of another kind", kR3, model, {frameReport({0xFC, 0xA3, 0x80, 1, 0, 'x'})}, false},
        {"width ack of another sub-command",
         kR3,
         widthOn,
         {frameReport({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x01})},
         false},
    };
    for (const CommandRow& c : cases) {
        // A responder stays until it is replaced, so each case must set its own before running its
        // command.
        frameOn(c.node).setResponder(answering(c.reports));
        _TsrDeviceInfo device = record(c.node);
        EXPECT_EQ(c.operation(*kit, &device), c.result) << c.name;
    }
}

TEST_F(CommandTest, Family2RawDataStopsWhenTheBlockDoesNotCome)
{
    // FD 0D is routed as a command reply, but it isn't the FD 0C block that was asked for.
    frameOn(kFamily2).setResponder(answering({frameReport({0xFD, 0x0D})}));
    const auto sent = sentDuring(kFamily2, [&] {
        _TsrDeviceInfo device = record(kFamily2);
        EXPECT_FALSE(kit->EnableRawData(&device));
    });
    // Only the read request may be sent: storing a block that never came would overwrite the
    // frame's settings.
    EXPECT_EQ(sent, std::vector<FrameReport>{frameReport({0xFE, 0x0C})});
}

TEST_F(CommandTest, ALateReplyFailsTheCommandAndIsNotTakenByTheNext)
{
    const FrameReport ack = frameReport({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x00});
    frameOn(kR1).setResponder([ack](const FrameReport&) {
        // Must be longer than the kit waits for a reply, or the first command would succeed.
        std::this_thread::sleep_for(250ms);
        return std::vector<FrameReport>{ack};
    });
    _TsrDeviceInfo device = record(kR1);
    // Counted before the command, so that the wait below can only end with the late
    // acknowledgement.
    const size_t raws = recorder.raws().size();
    EXPECT_FALSE(kit->EnableTouch(&device));
    // A reply reaches the raw callback after the slot: the late ack now waits there.
    ASSERT_TRUE(recorder.waitForRaws(raws + 1));
    // With the frame silent, the late acknowledgement is the only one `DisableTouch` could take.
    // It would match, as both commands are 0x30 on R1, so success here would mean that the old
    // reply was still in the slot.
    frameOn(kR1).setResponder(answering({}));
    EXPECT_FALSE(kit->DisableTouch(&device));
}

// The R0 frame is the strictest place for this, since old firmware accepts almost any reply and a
// leftover one would pass for an answer.
TEST_F(CommandTest, AnUnsolicitedReplyBeforeACommandIsNotItsReply)
{
    frameOn(kR0).setResponder(answering({}));
    frameOn(kR0).sendReport(frameReport({0xFC, 0x06, 0x01}));
    // Once the raw callback has run, the reply is already in the slot, so the command really
    // starts with a leftover there.
    ASSERT_TRUE(recorder.waitForRaws(1));
    _TsrDeviceInfo device = record(kR0);
    EXPECT_FALSE(kit->EnableTouch(&device));
}

TEST_F(CommandTest, SendDataChecksItsArgumentsAndClampsTheReplyLength)
{
    _TsrDeviceInfo device = record(kR2);
    unsigned char command[64] = {0xFC, 0xA9, 0x00};
    unsigned char reply[100];
    EXPECT_FALSE(kit->SendData(nullptr, command, 64, reply, 64));
    EXPECT_FALSE(kit->SendData(&device, nullptr, 64, reply, 64));
    EXPECT_FALSE(kit->SendData(&device, command, 0, reply, 64));
    // Everything but the path still matches a listed frame, which shows that the path decides
    // whether the record is accepted.
    _TsrDeviceInfo unlisted = device;
    std::strcpy(unlisted.path, "/dev/hidraw99");
    EXPECT_FALSE(kit->SendData(&unlisted, command, 64, reply, 64));
    std::memset(reply, 0x7F, sizeof reply);
    // The caller offers 100 bytes, but a report has 64: byte 2 comes from the reply and byte 64
    // keeps its filler.
    ASSERT_TRUE(kit->SendData(&device, command, 64, reply, 100));
    EXPECT_EQ(reply[2], 0x80);
    EXPECT_EQ(reply[64], 0x7F);
    std::memset(reply, 0x7F, sizeof reply);
    // A negative reply length counts as no reply wanted: the command succeeds and the buffer stays
    // untouched.
    EXPECT_TRUE(kit->SendData(&device, command, 3, reply, -1));
    EXPECT_EQ(reply[0], 0x7F);
}

// Two of the four threads share the R2 frame, so their commands compete for one reply slot; the
// other two check that different frames don't disturb each other. All 80 commands must succeed.
TEST_F(CommandTest, FramesAreCommandedFromSeveralThreadsAtOnce)
{
    std::vector<std::thread> senders;
    std::atomic<int> failures{0};
    for (int node : {kFamily2, kR2, kR2, kR3}) {
        senders.emplace_back([&, node] {
            _TsrDeviceInfo device = record(node);
            for (int i = 0; i < 20; ++i) {
                unsigned char id[16];
                char text[60];
                const bool ok = node == kR3 ? kit->GetProductModel(&device, text) : kit->GetUniqueID(&device, id);
                failures += ok ? 0 : 1;
            }
        });
    }
    // The threads use `failures` and the fixture by reference, so they must end before the count
    // is read.
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(failures, 0);
}

// Touch reports reach the decoders, replies the slot, and every report the raw-data callback.
TEST_F(CommandTest, ReportsGoToTheDecoderTheSlotAndTheRawCallback)
{
    const _TsrDeviceInfo ir = record(kR3);
    // Contact states are kept for the whole process, so one left over from another test would make
    // contact 4 a move (2) instead of the down (1) expected below.
    liftEveryContact(frameOn(kR3));
    FrameReport touch = frameReport({0xFB, 0x03, 0x04, 0x10, 0x00, 0x20, 0x00});
    // The record count, behind six places of 6 bytes: 6 * 6 + 1 = 37.
    touch[37] = 1;
    frameOn(kR3).sendReport(touch);
    ASSERT_TRUE(recorder.waitForTouches(1));
    std::vector<_PointData> points = recorder.touches()[0];
    // An IR report always gives six points, and a contact's id is its index, so the single contact
    // is found at 4.
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[4].id, 4);
    EXPECT_EQ(points[4].state, 1);
    EXPECT_EQ(points[4].x, 0x10);
    EXPECT_EQ(points[4].y, 0x20);
    EXPECT_EQ(points[4].handle, ir.handle);
    ASSERT_TRUE(recorder.waitForRaws(1));
    EXPECT_EQ(recorder.raws()[0].length, 64);
    EXPECT_EQ(recorder.raws()[0].handle, ir.handle);
    EXPECT_EQ(std::memcmp(recorder.raws()[0].data, touch.data(), 64), 0);

    // Family 2: FB is raw data only, FD 0C a reply, FD 00 a touch report; a short
    // report reaches the raw callback with its length and a zero tail.
    EmulatedFrame& family2 = frameOn(kFamily2);
    family2.sendReport(frameReport({0xFB, 0x03, 0x01}));
    family2.sendReport(frameReport({0xFD, 0x0C}));
    // The missing bytes read as zero, and so does the record count at byte 14. The report still
    // counts as a touch report and gives two slots without a contact.
    const unsigned char shortTouch[3] = {0xFD, 0x00, 0x04};
    fakehidraw::sendToHosts(kFamily2, shortTouch, sizeof shortTouch);
    // One raw record from the R3 frame and three from this one, whose order is kept, so index 3 is
    // the short report.
    ASSERT_TRUE(recorder.waitForRaws(4));
    ASSERT_TRUE(recorder.waitForTouches(2));
    // A third callback would mean that the 0xFB report had been decoded, though that format
    // belongs to family 1.
    EXPECT_EQ(recorder.touches().size(), 2u);
    EXPECT_EQ(recorder.touches()[1].size(), 2u);
    const _TsrDeviceData last = recorder.raws()[3];
    EXPECT_EQ(last.length, 3);
    EXPECT_EQ(last.data[2], 0x04);
    EXPECT_EQ(last.data[3], 0x00);
    EXPECT_EQ(last.spare, 0u);
}

TEST_F(CommandTest, WidthDataSwitchesTheNextReportsToTenByteRecords)
{
    _TsrDeviceInfo device = record(kR3);
    ASSERT_TRUE(kit->SetWidthDataEnable(&device, true));
    EXPECT_EQ(device.widthData, 0);  // the caller's record stays as it was
    // The decoder takes the record size from the listed record, so this is the one that has to
    // change.
    EXPECT_EQ(record(kR3).widthData, 1);
    FrameReport touch = frameReport({0xFB, 0x03, 0x01, 0x10, 0x00, 0x20, 0x00, 0x05, 0x00, 0x06, 0x00});
    // The count has moved behind six places of 10 bytes: 6 * 10 + 1 = 61. At byte 37 it would be
    // ignored and no contact would be found.
    touch[61] = 1;
    frameOn(kR3).sendReport(touch);
    ASSERT_TRUE(recorder.waitForTouches(1));
    const _PointData point = recorder.touches()[0][1];
    EXPECT_EQ(point.width, 5);
    EXPECT_EQ(point.height, 6);
}

}  // namespace
