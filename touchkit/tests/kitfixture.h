#pragma once

// A kit facade over emulated frames, with every callback recorded.

#include "TessaroInterface.h"
#include "framepark.h"
#include "kitrecorder.h"
#include "testdeadline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class KitTest : public testing::Test
{
protected:
    void TearDown() override
    {
        kit.reset();
        frames.clear();
        EXPECT_EQ(fakehidraw::openDescriptors(), 0);
    }

    EmulatedFrame& add(int node, uint16_t pid, uint16_t firmware = 0x3320, uint16_t vid = EmulatedFrame::kVendorId)
    {
        return frames.add(node, pid, firmware, vid);
    }

    // InitTouch with every callback recorded; the listed records land in `listed`.
    int init(int max = 0)
    {
        listed.assign(64, _TsrDeviceInfo{});
        const int count = kit->InitTouch(listed.data(), max, KitRecorder::Multitouch, KitRecorder::Device, &recorder);
        kit->RegisterRawDataCb(KitRecorder::RawData);
        listed.resize(static_cast<size_t>(count));
        return count;
    }

    // Brings the IR decoder's previous state of every contact back to none
    // through the IR frame `frame`, and empties the recorder.
    void liftEveryContact(EmulatedFrame& frame)
    {
        const size_t touches = recorder.touches().size();
        const size_t raws = recorder.raws().size();
        frame.sendReport(irLiftOfEveryContact());
        frame.sendReport(irLiftOfEveryContact());
        ASSERT_TRUE(recorder.waitForTouches(touches + 2));
        ASSERT_TRUE(recorder.waitForRaws(raws + 2));
        recorder.clear();
    }

    // The kit's current record of the frame on `node`.
    _TsrDeviceInfo record(int node)
    {
        std::vector<_TsrDeviceInfo> all(64);
        all.resize(static_cast<size_t>(
            kit->InitTouch(all.data(), 0, KitRecorder::Multitouch, KitRecorder::Device, &recorder)));
        const std::string path = "/dev/hidraw" + std::to_string(node);
        for (const _TsrDeviceInfo& each : all) {
            if (path == each.path)
                return each;
        }
        ADD_FAILURE() << path << " is not listed";
        return _TsrDeviceInfo{};
    }

    // A foreign device that every scan opens, so that its open count counts
    // the scans: what has not happened after two more scans began, the kit
    // had its chance to do and did not.
    static constexpr int kPacerNode = 60;
    void addScanPacer() { add(kPacerNode, 0x0001, 0x3320, 0x046D); }
    void waitForScans(int passes)
    {
        const int target = fakehidraw::openCount(kPacerNode) + passes;
        ASSERT_TRUE(waitUntilDeadline([&] { return fakehidraw::openCount(kPacerNode) >= target; }));
    }

    KitRecorder recorder;
    FramePark frames;
    std::unique_ptr<TessaroInterface> kit = std::make_unique<TessaroInterface>();
    std::vector<_TsrDeviceInfo> listed;
};
