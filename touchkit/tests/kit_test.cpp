/*
 * Drives TessaroInterface as a whole over emulated frames. InitTouch returns the frames already
 * present and starts the scan, after which plugging and unplugging arrive as attach and detach
 * callbacks. These come in their own time, so a test waits for the events it expects, or lets two
 * scans go by before it claims that nothing happened. The manager behind the facade is shared:
 * creating another TessaroInterface replaces it, and destroying the facade that made the current
 * one leaves none.
 */
#include "kitfixture.h"

#include <algorithm>

namespace {

std::vector<std::string> pathsOf(const std::vector<_TsrDeviceInfo>& records)
{
    std::vector<std::string> paths;
    for (const _TsrDeviceInfo& each : records)
        paths.emplace_back(each.path);
    return paths;
}

// On a running kit InitTouch just copies the list, but it also replaces the callbacks, here with
// none. Call this after the last event a test waits for, since later ones are no longer delivered.
// The vector is cut to the returned number, so pathsOf sees filled records only.
std::vector<_TsrDeviceInfo> listOf(TessaroInterface& kit)
{
    std::vector<_TsrDeviceInfo> all(64);
    all.resize(static_cast<size_t>(kit.InitTouch(all.data(), 0, nullptr, nullptr, nullptr)));
    return all;
}

// The frame is plugged in but not opened: nothing is scanned before InitTouch, and ExitTouch is
// allowed without it.
TEST_F(KitTest, BeforeInitTouchNothingIsListedAndExitTouchStopsNothing)
{
    add(1, 0x0101);
    EXPECT_EQ(kit->GetDeviceCount(), 0);
    kit->ExitTouch();
    EXPECT_EQ(kit->GetDeviceCount(), 0);
    EXPECT_EQ(fakehidraw::openCount(1), 0);
}

// Node 4 belongs to another vendor and is left out; the others come in node order, although node 4
// was added last.
TEST_F(KitTest, InitTouchListsTheFramesPresentWithFullRecordsAndNoCallback)
{
    add(2, 0x0101);
    add(5, 0x0021, 0x3320);
    add(9, 0x0150);
    add(4, 0x0001, 0x3320, 0x046D);
    addScanPacer();
    ASSERT_EQ(init(), 3);
    EXPECT_EQ(kit->GetDeviceCount(), 3);
    EXPECT_EQ(pathsOf(listed), (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw5", "/dev/hidraw9"}));
    EXPECT_EQ(listed[1].devType, 1u);
    EXPECT_EQ(listed[1].firmware, 0x3320);
    EXPECT_STREQ(listed[1].name, "Frame 5");
    EXPECT_EQ(listed[0].devType, 2u);
    EXPECT_NE(listed[0].handle, listed[2].handle);
    // Frames found by InitTouch itself are told by its return value. Two scans pass before the
    // check, so a scan that reported them once more would be noticed.
    waitForScans(2);
    EXPECT_TRUE(recorder.events().empty());
}

// The maximum limits what is copied and returned, not what is managed: the third frame is still
// counted.
TEST_F(KitTest, InitTouchCopiesAtMostMaxRecords)
{
    add(2, 0x0101);
    add(3, 0x0102);
    add(4, 0x0103);
    EXPECT_EQ(init(2), 2);
    EXPECT_EQ(pathsOf(listed), (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw3"}));
    EXPECT_EQ(kit->GetDeviceCount(), 3);
}

// The second call returns the frame already listed without a new attach. Node 3 is then reported
// to the new recorder alone, and exactly once even after further scans.
TEST_F(KitTest, ASecondInitTouchOnlyReplacesTheCallbacks)
{
    add(2, 0x0101);
    addScanPacer();
    ASSERT_EQ(init(), 1);
    KitRecorder second;
    std::vector<_TsrDeviceInfo> again(64);
    EXPECT_EQ(kit->InitTouch(again.data(), 0, KitRecorder::Multitouch, KitRecorder::Device, &second), 1);
    add(3, 0x0102);
    ASSERT_TRUE(second.waitForEvents(1));
    waitForScans(2);
    EXPECT_EQ(second.events().size(), 1u);
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(KitTest, AttachAndDetachCallbacksCarryTheRecords)
{
    ASSERT_EQ(init(), 0);
    std::vector<int> listedDuringCallback;
    // Calls back into the kit from within the callback, which must therefore not block on the kit,
    // and notes the count seen at that moment.
    recorder.onDevice = [&](_TsrDeviceInfo*, bool) { listedDuringCallback.push_back(kit->GetDeviceCount()); };
    add(6, 0x0031, 0x3314);
    ASSERT_TRUE(recorder.waitForEvents(1));
    KitRecorder::DeviceEvent attach = recorder.events()[0];
    EXPECT_TRUE(attach.attached);
    EXPECT_STREQ(attach.record.path, "/dev/hidraw6");
    EXPECT_EQ(attach.record.pid, 0x0031);
    EXPECT_EQ(attach.record.firmware, 0x3314);
    EXPECT_STREQ(attach.record.name, "Frame 6");
    EXPECT_EQ(kit->GetDeviceCount(), 1);
    frames[0].unplug();
    ASSERT_TRUE(recorder.waitForEvents(2));
    KitRecorder::DeviceEvent detach = recorder.events()[1];
    EXPECT_FALSE(detach.attached);
    // A frame that is gone can't be asked again, so detach has to deliver the record kept since
    // attach, byte for byte.
    EXPECT_EQ(std::memcmp(&detach.record, &attach.record, sizeof attach.record), 0);
    EXPECT_EQ(kit->GetDeviceCount(), 0);
    // Attach comes once the frame is listed, detach once it is gone.
    EXPECT_EQ(listedDuringCallback, (std::vector<int>{1, 0}));
}

// A command sent from inside the attach callback must get its reply while the callback is still
// running. The frame therefore has to be ready for commands before attach is reported.
TEST_F(KitTest, CommandsFromTheAttachCallbackGetTheirReplies)
{
    ASSERT_EQ(init(), 0);
    bool answered = false;
    unsigned char uniqueId[16] = {};
    recorder.onDevice = [&](_TsrDeviceInfo* device, bool attached) {
        if (attached)
            answered = kit->GetUniqueID(device, uniqueId);
    };
    EmulatedFrame& frame = add(7, 0x0031, 0x3314);
    ASSERT_TRUE(recorder.waitForEvents(1));
    EXPECT_TRUE(answered);
    EXPECT_EQ(std::memcmp(uniqueId, frame.uniqueId.data(), 16), 0);
}

// Takes out the middle, the first and the last of three frames, one per round, as each leaves a
// different gap in the list.
TEST_F(KitTest, UnpluggingOneFrameKeepsTheOthersInOrder)
{
    for (size_t unplugged : {1, 0, 2}) {
        add(1, 0x0101);
        add(2, 0x0102);
        add(3, 0x0103);
        KitRecorder watcher;
        std::vector<_TsrDeviceInfo> list(64);
        ASSERT_EQ(kit->InitTouch(list.data(), 0, nullptr, KitRecorder::Device, &watcher), 3);
        frames[unplugged].unplug();
        ASSERT_TRUE(watcher.waitForEvents(1));
        ASSERT_EQ(watcher.events().size(), 1u);
        EXPECT_FALSE(watcher.events()[0].attached);
        EXPECT_EQ(watcher.events()[0].record.path, frames[unplugged].path());
        EXPECT_EQ(kit->GetDeviceCount(), 2);
        std::vector<std::string> others = {"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3"};
        others.erase(others.begin() + static_cast<long>(unplugged));
        EXPECT_EQ(pathsOf(listOf(*kit)), others);
        // Ends the round with an empty kit. Otherwise the InitTouch of the next round would only
        // replace the callbacks and return the old list.
        kit->ExitTouch();
        frames.clear();
    }
}

// Path and ids are the same before and after, so comparing two scan results would show no change.
// Both events must still come, detach first, because the old descriptor no longer works.
TEST_F(KitTest, AFrameRepluggedBetweenTwoScansIsDetachedAndAttachedAgain)
{
    EmulatedFrame& frame = add(4, 0x0101);
    ASSERT_EQ(init(), 1);
    frame.unplug();
    frame.plug();
    ASSERT_TRUE(recorder.waitForEvents(2));
    const auto events = recorder.events();
    EXPECT_FALSE(events[0].attached);
    EXPECT_TRUE(events[1].attached);
    EXPECT_STREQ(events[1].record.path, "/dev/hidraw4");
    EXPECT_EQ(kit->GetDeviceCount(), 1);
    // The new descriptor reads again.
    frame.sendReport(frameReport({0xFD, 0x00}));
    ASSERT_TRUE(recorder.waitForTouches(1));
    // The touch carries the handle from the attach record, which ties it to the newly opened
    // descriptor.
    EXPECT_EQ(recorder.touches()[0][0].handle, events[1].record.handle);
}

// One device has the right vendor but a product between the two ranges, the other a family 1
// product under a neighbouring vendor id.
TEST_F(KitTest, ForeignDevicesAreNeitherListedNorReported)
{
    addScanPacer();
    ASSERT_EQ(init(), 0);
    add(8, 0x0050);
    add(9, 0x0001, 0x3320, 0x1FF6);
    waitForScans(2);
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(kit->GetDeviceCount(), 0);
    // The scan goes on: a supported frame plugged now is the only one seen.
    add(10, 0x0101);
    ASSERT_TRUE(recorder.waitForEvents(1));
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_TRUE(recorder.events()[0].attached);
    EXPECT_STREQ(recorder.events()[0].record.path, "/dev/hidraw10");
    EXPECT_EQ(kit->GetDeviceCount(), 1);
}

TEST_F(KitTest, AFrameThatCannotBeOpenedIsNeitherListedNorReported)
{
    addScanPacer();
    ASSERT_EQ(init(), 0);
    fakehidraw::limitOpens(11, 1);  // the scan finds it, the kit cannot open it
    add(11, 0x0101);
    waitForScans(2);
    // Shows that the node was really tried, so the missing event is not just a scan that had not
    // come by yet.
    EXPECT_GE(fakehidraw::openCount(11), 1);
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(kit->GetDeviceCount(), 0);
}

TEST_F(KitTest, ASilentFamily1FrameIsAttachedWithFirmware0)
{
    ASSERT_EQ(init(), 0);
    // The frame is made silent before it is plugged in. Otherwise the scan could find it and get
    // an answer before the setting takes effect.
    EmulatedFrame& frame = frames.prepare(10, 0x0001, 0x3320);
    frame.setDetailAnswer({});
    frame.setResponder([](const FrameReport&) { return std::vector<FrameReport>{}; });
    frame.plug();
    ASSERT_TRUE(recorder.waitForEvents(1));
    EXPECT_EQ(recorder.events()[0].record.firmware, 0);
    _TsrDeviceInfo device = recorder.events()[0].record;
    // Being attached does not mean that commands work: this one is refused or stays unanswered.
    EXPECT_FALSE(kit->EnableTouch(&device));
}

TEST_F(KitTest, ExitTouchStopsEverythingAndInitTouchStartsAgain)
{
    add(1, 0x0101);
    ASSERT_EQ(init(), 1);
    kit->ExitTouch();
    EXPECT_EQ(kit->GetDeviceCount(), 0);
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
    // The record from the first run no longer names a listed frame, so a command with it fails.
    // The next init() fills the list anew.
    EXPECT_FALSE(kit->EnableTouch(&listed[0]));
    EXPECT_EQ(init(), 1);
    EXPECT_TRUE(kit->EnableTouch(&listed[0]));
}

// Creating the second facade is enough to stop the first one's manager: its descriptors are closed
// before the second calls InitTouch.
TEST_F(KitTest, ASecondFacadeReplacesTheFirstManager)
{
    add(1, 0x0101);
    ASSERT_EQ(init(), 1);
    auto second = std::make_unique<TessaroInterface>();
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
    EXPECT_EQ(second->GetDeviceCount(), 0);
    std::vector<_TsrDeviceInfo> list(64);
    EXPECT_EQ(second->InitTouch(list.data(), 0, nullptr, nullptr, nullptr), 1);
    // The earlier facade goes without touching the manager it did not make.
    kit.reset();
    EXPECT_EQ(second->GetDeviceCount(), 1);
    EXPECT_TRUE(second->EnableTouch(&list[0]));
    // Hands the live facade to the fixture, whose own one was destroyed above.
    kit = std::move(second);
}

// The other facade replaced the manager that kit had made, and took its own away when it was
// destroyed. Calls on kit must cope with this: InitTouch and the count give 0 although a frame is
// plugged in, commands give false, and the frame is not opened.
TEST_F(KitTest, CallsWithoutAManagerGiveNothing)
{
    add(1, 0x0101);
    auto other = std::make_unique<TessaroInterface>();
    other.reset();  // it made the current manager: now there is none
    ASSERT_EQ(init(), 0);
    _TsrDeviceInfo device{};
    unsigned char bytes[64] = {0xFE, 0x02};
    char model[60];
    EXPECT_EQ(kit->GetDeviceCount(), 0);
    EXPECT_FALSE(kit->SendData(&device, bytes, 64, nullptr, 0));
    EXPECT_FALSE(kit->EnableTouch(&device));
    EXPECT_FALSE(kit->GetUniqueID(&device, bytes));
    EXPECT_FALSE(kit->GetProductModel(&device, model));
    kit->RegisterMultitouchCb(nullptr);
    kit->ExitTouch();
    EXPECT_EQ(fakehidraw::openCount(1), 0);
}

}  // namespace
