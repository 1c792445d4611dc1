// The bridge over the real kit and emulated frames, with its calls into Java
// recorded: states, callbacks and their threads (also under the sanitizers).

#include "NativeTouchPanel.h"
#include "testdeadline.h"
#include "framepark.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint16_t kIrPid = 0x0004;
constexpr uint16_t kIrFirmware = 0x3320;
constexpr uint16_t kOiPid = 0x0101;

// What a Java caller sees at one moment.
struct Values
{
    int vid = 0;
    int pid = 0;
    int touchMode = 0;
    std::string model;
    std::string url;
    std::optional<NativeTouchPanel::UniqueId> uniqueId;

    // Six separate calls, each taking the bridge's lock for itself, so the values belong together
    // only while no attach or removal comes between them.
    static Values now()
    {
        return {NativeTouchPanel::Vid(),          NativeTouchPanel::Pid(), NativeTouchPanel::TouchMode(),
                NativeTouchPanel::ProductModel(), NativeTouchPanel::URL(), NativeTouchPanel::UniqueID()};
    }
};

struct Draw
{
    int dataPoint, state, x, y;
    // Lets whole vectors of draws be compared, order included.
    bool operator==(const Draw& other) const
    {
        return dataPoint == other.dataPoint && state == other.state && x == other.x && y == other.y;
    }
};

// Everything the bridge called, shared by the test and the JavaCalls it hands over.
struct JavaRecord
{
    // Guards the two vectors and the disconnected flag; the counters are atomic and are read
    // without it.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Values> hotPlugs;
    std::vector<Draw> draws;
    bool disconnected = false;
    std::atomic<int> running{0};  // calls inside the Java side right now
    // Never goes down, so comparing two readings shows whether a call came in between.
    std::atomic<long> entered{0};

    // The predicate runs with the lock held and must not take it again. The result is false when
    // the deadline passes first.
    template <typename Predicate>
    bool waitUntil(Predicate predicate)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, testDeadline(), predicate);
    }
    bool waitForHotPlugs(size_t count)
    {
        return waitUntil([&] { return hotPlugs.size() >= count; });
    }
    bool waitForDraws(size_t count)
    {
        return waitUntil([&] { return draws.size() >= count; });
    }
};

class RecordingJava : public JavaCalls
{
public:
    explicit RecordingJava(std::shared_ptr<JavaRecord> record) : record(std::move(record)) {}

    // Reads the bridge's values from inside the call, as the Java handler does.
    void hotPlugEvent() override
    {
        // Declared before the guard and so destroyed after it: the call counts as running until
        // the lock has been released.
        Call call(*record);
        // Read before record->lock is taken. The getters take the bridge's lock, so this would
        // hang if the bridge called Java while holding it.
        const Values seen = Values::now();
        std::lock_guard<std::mutex> guard(record->lock);
        // A call after disconnect() leaves no record, but has still been counted in `entered`.
        if (!record->disconnected)
            record->hotPlugs.push_back(seen);
        record->changed.notify_all();
    }
    void drawData(int dataPoint, int state, int x, int y) override
    {
        Call call(*record);
        std::lock_guard<std::mutex> guard(record->lock);
        if (!record->disconnected)
            record->draws.push_back({dataPoint, state, x, y});
        record->changed.notify_all();
    }
    void disconnect() override
    {
        std::lock_guard<std::mutex> guard(record->lock);
        record->disconnected = true;
    }

private:
    // Counts one call for as long as the object lives, on every way out of the method.
    struct Call
    {
        explicit Call(JavaRecord& record) : record(record)
        {
            ++record.entered;
            ++record.running;
        }
        ~Call() { --record.running; }
        JavaRecord& record;
    };
    std::shared_ptr<JavaRecord> record;
};

// Builds an IR report from contacts given as {first byte, contact number, x, y}. Six bytes per
// contact follow the leading 0xFB, coordinates low byte first: x = 300 is 0x012C and becomes 2C
// 01.
FrameReport irReport(std::initializer_list<std::array<int, 4>> contacts)
{
    FrameReport report = frameReport({0xFB});
    int k = 0;
    for (const auto& contact : contacts) {
        const size_t at = 6 * static_cast<size_t>(k++) + 1;
        report[at] = static_cast<unsigned char>(contact[0]);
        report[at + 1] = static_cast<unsigned char>(contact[1]);
        report[at + 2] = static_cast<unsigned char>(contact[2] & 0xFF);
        report[at + 3] = static_cast<unsigned char>(contact[2] >> 8);
        report[at + 4] = static_cast<unsigned char>(contact[3] & 0xFF);
        report[at + 5] = static_cast<unsigned char>(contact[3] >> 8);
    }
    // The number of contacts goes right behind six slots, 1 + 6 * 6 = 37, so a report can hold at
    // most six.
    report[37] = static_cast<unsigned char>(k);
    return report;
}

// The frame's id is shorter than the bridge's 64 bytes; the rest stays zero, as the bridge
// delivers it.
NativeTouchPanel::UniqueId uniqueIdOf(const EmulatedFrame& frame)
{
    NativeTouchPanel::UniqueId id{};
    std::copy(frame.uniqueId.begin(), frame.uniqueId.end(), id.begin());
    return id;
}

void expectNoFrame(const Values& values)
{
    EXPECT_EQ(values.vid, -1);
    EXPECT_EQ(values.pid, -1);
    EXPECT_EQ(values.touchMode, -1);
    EXPECT_EQ(values.model, "");
    EXPECT_EQ(values.url, "");
    EXPECT_FALSE(values.uniqueId);
}

// `id` is passed separately because a frame that does not answer is still current, with an id of
// zeros.
void expectFrame(const Values& values, const EmulatedFrame& frame, uint16_t pid, const std::string& model,
                 std::optional<NativeTouchPanel::UniqueId> id)
{
    EXPECT_EQ(values.vid, EmulatedFrame::kVendorId);
    EXPECT_EQ(values.pid, pid);
    EXPECT_EQ(values.touchMode, 0);
    EXPECT_EQ(values.model, model);
    EXPECT_EQ(values.url, frame.path());
    EXPECT_EQ(values.uniqueId, id);
}

// Switches the mode until the frame's answer came within the kit's bound (a
// starved machine may answer late, which gives 0) and returns the commands
// the frame received for that switch.
std::vector<FrameReport> switchAnsweredInTime(const EmulatedFrame& frame, int (*activate)())
{
    constexpr size_t kCommandsPerSwitch = 2;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Taken anew for each attempt, so commands from switches that were answered too late are
        // left out of the result.
        const size_t before = frame.received().size();
        if (activate() != 1)
            continue;
        // Waits until both commands of the switch are in the frame's list before it is copied.
        frame.waitForReceived(before + kCommandsPerSwitch);
        const std::vector<FrameReport> all = frame.received();
        return {all.begin() + static_cast<long>(before), all.end()};
    }
    ADD_FAILURE() << "no switch was answered in time in 20 attempts";
    // An empty list also makes the caller's comparison fail.
    return {};
}

class BridgeTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The kit is stopped before its frames go away, and only then can the count of open
        // descriptors be expected to be 0. Tests that have already unsubscribed lose nothing, as a
        // second call does nothing.
        NativeTouchPanel::Unsubscribe();
        frames.clear();
        EXPECT_EQ(fakehidraw::openDescriptors(), 0);
    }

    // The record is shared, so the test can still read it after the unsubscription has deleted the
    // RecordingJava.
    void subscribe() { NativeTouchPanel::Subscribe(std::make_unique<RecordingJava>(java)); }

    // Brings the IR decoder's previous state of every contact back to none
    // through the IR frame `frame` (subscribed), and forgets the draws.
    void liftEveryContact(EmulatedFrame& frame)
    {
        // Two reports with six contacts each. Waiting for all twelve draws before clearing keeps a
        // late one from showing up in the test's own results.
        constexpr size_t kDrawsOfTwoLifts = 12;
        frame.sendReport(irLiftOfEveryContact());
        frame.sendReport(irLiftOfEveryContact());
        ASSERT_TRUE(java->waitForDraws(kDrawsOfTwoLifts));
        std::lock_guard<std::mutex> guard(java->lock);
        java->draws.clear();
    }

    std::shared_ptr<JavaRecord> java = std::make_shared<JavaRecord>();
    FramePark frames;
};

TEST_F(BridgeTest, WithoutAFrameEveryValueSaysSoAndModeSwitchesSendNothing)
{
    // Plugged in before any subscription, so the bridge must not know of it, and the mode switches
    // must leave its list of commands empty.
    EmulatedFrame& frame = frames.add(1, kIrPid, kIrFirmware);
    expectNoFrame(Values::now());
    EXPECT_EQ(NativeTouchPanel::ActivateAbsoluteMode(), -1);
    EXPECT_EQ(NativeTouchPanel::ActivateMouseMode(), -1);
    EXPECT_TRUE(frame.received().empty());
    // Removed first, so that the subscription below starts with no frame to list.
    frame.unplug();

    subscribe();
    expectNoFrame(Values::now());
    EXPECT_EQ(NativeTouchPanel::ActivateAbsoluteMode(), -1);
    EXPECT_EQ(NativeTouchPanel::ActivateMouseMode(), -1);
    EXPECT_EQ(NativeTouchPanel::Unsubscribe(), 0);
    // The second call finds no subscription and gives 0 as well.
    EXPECT_EQ(NativeTouchPanel::Unsubscribe(), 0);
}

TEST_F(BridgeTest, FrameListedAtSubscriptionIsCurrentWithoutAHotPlugEvent)
{
    EmulatedFrame& frame = frames.add(3, kIrPid, kIrFirmware);
    subscribe();
    expectFrame(Values::now(), frame, kIrPid, "TF-100", uniqueIdOf(frame));
    // This attach gives the only event; if the listed frame had given one too, the count below
    // would be 2.
    frames.add(4, kOiPid);
    ASSERT_TRUE(java->waitForHotPlugs(1));
    std::this_thread::sleep_for(1200ms);  // more than two scans of the kit
    std::lock_guard<std::mutex> guard(java->lock);
    EXPECT_EQ(java->hotPlugs.size(), 1u);
}

TEST_F(BridgeTest, EachAttachAndRemovalGivesOneHotPlugEventThatSeesTheNewState)
{
    subscribe();
    EmulatedFrame& first = frames.add(5, kIrPid, kIrFirmware);
    ASSERT_TRUE(java->waitForHotPlugs(1));
    first.unplug();
    ASSERT_TRUE(java->waitForHotPlugs(2));
    EmulatedFrame& family2 = frames.add(6, kOiPid);
    ASSERT_TRUE(java->waitForHotPlugs(3));
    // Prepared first and plugged in later, so that it is already silent when the bridge asks for
    // its model and id.
    EmulatedFrame& silent = frames.prepare(7, kIrPid, kIrFirmware);
    silent.setResponder([](const FrameReport&) { return std::vector<FrameReport>{}; });
    silent.plug();
    ASSERT_TRUE(java->waitForHotPlugs(4));
    family2.unplug();  // not the current frame, and still the current frame goes
    ASSERT_TRUE(java->waitForHotPlugs(5));
    // Leaves time for a surplus event, which would make the count 6.
    std::this_thread::sleep_for(1200ms);

    std::lock_guard<std::mutex> guard(java->lock);
    ASSERT_EQ(java->hotPlugs.size(), 5u);
    expectFrame(java->hotPlugs[0], first, kIrPid, "TF-100", uniqueIdOf(first));
    expectNoFrame(java->hotPlugs[1]);
    // This frame gives its id but no model, so the model is empty while the id is checked in full.
    expectFrame(java->hotPlugs[2], family2, kOiPid, "", uniqueIdOf(family2));
    // A silent frame still becomes current: its id is present but zero, unlike the missing id
    // without a frame.
    expectFrame(java->hotPlugs[3], silent, kIrPid, "", NativeTouchPanel::UniqueId{});
    expectNoFrame(java->hotPlugs[4]);
}

TEST_F(BridgeTest, OnlyPointsWithBothCoordinatesAboveZeroReachJava)
{
    EmulatedFrame& frame = frames.add(2, kIrPid, kIrFirmware);
    subscribe();
    // The expected states below start at 1 for a new contact, which needs a decoder that remembers
    // no earlier contact.
    liftEveryContact(frame);
    // Contact 2 has x = 0 and contact 3 has y = 0, so only contacts 0 and 5 may arrive.
    frame.sendReport(irReport({{3, 0, 100, 200}, {3, 2, 0, 50}, {3, 3, 300, 0}, {3, 5, 4000, 32767}}));
    frame.sendReport(irReport({{3, 0, 101, 201}}));
    // A point behind them shows that every report before it was handed on.
    frame.sendReport(irReport({{3, 1, 7, 7}}));
    ASSERT_TRUE(java->waitForDraws(4));
    std::lock_guard<std::mutex> guard(java->lock);
    // The first value is the contact number plus one, so contact 5 stays 6 although two before it
    // were dropped. Contact 0 has state 1 when it is new and 2 in the next report.
    const std::vector<Draw> expected = {{1, 1, 100, 200}, {6, 1, 4000, 32767}, {1, 2, 101, 201}, {2, 1, 7, 7}};
    EXPECT_EQ(java->draws, expected);
}

TEST_F(BridgeTest, ModeSwitchesSendTheirCommandsAndGiveTheSecondOnesResult)
{
    EmulatedFrame& frame = frames.add(2, kIrPid, kIrFirmware);
    subscribe();
    // Touch off, then raw data on; the order is part of the comparison.
    const std::vector<FrameReport> absolute = {frameReport({0xFC, 0x30, 0, 0, 0, 0xCC}),
                                               frameReport({0xFC, 0x30, 0x01, 0x01, 0x00, 0x01})};
    EXPECT_EQ(switchAnsweredInTime(frame, NativeTouchPanel::ActivateAbsoluteMode), absolute);
    // Raw data off, then touch on.
    const std::vector<FrameReport> mouse = {frameReport({0xFC, 0x30, 0x01, 0x01, 0x00, 0x00}),
                                            frameReport({0xFC, 0x30, 0, 0, 0, 0xFF})};
    EXPECT_EQ(switchAnsweredInTime(frame, NativeTouchPanel::ActivateMouseMode), mouse);

    // Without answers the second command fails, which gives 0 and not -1, because there is a
    // current frame.
    frame.setResponder([](const FrameReport&) { return std::vector<FrameReport>{}; });
    EXPECT_EQ(NativeTouchPanel::ActivateAbsoluteMode(), 0);
    EXPECT_EQ(NativeTouchPanel::ActivateMouseMode(), 0);
}

TEST_F(BridgeTest, UnsubscriptionUnderReportsLeavesNoCallbackRunningOrToCome)
{
    EmulatedFrame& frame = frames.add(2, kIrPid, kIrFirmware);
    subscribe();
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        for (int i = 0; sending; ++i) {
            // x runs from 10 to 1009 and y is 20, so no report is dropped for a zero coordinate.
            frame.sendReport(irReport({{3, 1, 10 + i % 1000, 20}}));
            std::this_thread::sleep_for(100us);
        }
    });
    ASSERT_TRUE(java->waitForDraws(100));
    EXPECT_EQ(NativeTouchPanel::Unsubscribe(), 0);
    // Reports are still being sent here, yet no call may be inside the Java side once
    // Unsubscribe() has returned.
    EXPECT_EQ(java->running, 0);
    // `entered` also counts calls after disconnect(), so an unchanged value shows that no callback
    // reached Java at all, not merely that none was recorded.
    const long entered = java->entered;
    // A removal would give a hotplug event if the kit were still scanning.
    frame.unplug();
    std::this_thread::sleep_for(1200ms);
    sending = false;
    sender.join();
    EXPECT_EQ(java->entered, entered);
    expectNoFrame(Values::now());
}

TEST_F(BridgeTest, FiftySubscriptionCyclesEachServeTheFrame)
{
    EmulatedFrame& frame = frames.add(2, kIrPid, kIrFirmware);
    for (int cycle = 0; cycle < 50; ++cycle) {
        // A fresh record, so that a draw from an earlier cycle cannot satisfy the wait below.
        java = std::make_shared<JavaRecord>();
        subscribe();
        // No waiting is needed: a listed frame is current as soon as Subscribe() returns.
        ASSERT_EQ(NativeTouchPanel::Pid(), kIrPid) << cycle;
        frame.sendReport(irReport({{3, 1, 10, 20}}));
        ASSERT_TRUE(java->waitForDraws(1)) << cycle;
        NativeTouchPanel::Unsubscribe();
        ASSERT_EQ(NativeTouchPanel::Pid(), -1) << cycle;
    }
    // Checked while the frame is still plugged in, so it is the unsubscription that must have
    // closed the descriptors.
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
}

TEST_F(BridgeTest, ASecondSubscriptionEndsTheFirst)
{
    EmulatedFrame& frame = frames.add(2, kIrPid, kIrFirmware);
    subscribe();
    auto second = std::make_shared<JavaRecord>();
    NativeTouchPanel::Subscribe(std::make_unique<RecordingJava>(second));
    EXPECT_EQ(NativeTouchPanel::Pid(), kIrPid);
    frame.sendReport(irReport({{3, 1, 10, 20}}));
    ASSERT_TRUE(second->waitForDraws(1));
    // The first subscription got neither a report nor an event, since a frame that is merely
    // listed gives none.
    EXPECT_EQ(java->entered, 0);
    // Set by the second Subscribe(), which ends the existing subscription before it starts its
    // own.
    EXPECT_TRUE(java->disconnected);
}

}  // namespace
