// Bad input from a frame: reports of no bytes or of the wrong length, before
// the frame's detail reply and while it is listed, and a frame unplugged in
// the middle of an exchange. None may hang the kit, make it report a frame
// gone that is still there, or lose the touch report that follows.
#include "casename.h"
#include "kitfixture.h"

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kNode = 20;
constexpr uint16_t kFirmware = 0x3320;

// `report` cut, or padded with zeros, to `length` bytes.
Bytes sized(const FrameReport& report, size_t length)
{
    Bytes bytes(length, 0);
    std::copy_n(report.begin(), std::min(length, report.size()), bytes.begin());
    return bytes;
}

FrameReport detailReply()
{
    FrameReport reply = frameReport({0xFC, 0xA3, 0x80});
    reply[22] = kFirmware & 0xFF;
    reply[23] = kFirmware >> 8;
    return reply;
}

// An IR touch report with one contact, id 0, at (0x123, 0x456).
FrameReport touchReport()
{
    FrameReport report = frameReport({0xFB, 3, 0, 0x23, 0x01, 0x56, 0x04});
    report[37] = 1;
    return report;
}

// A family-1 frame that sends reports of any length: the detail answer when
// asked for its details, nothing for any other command.
class LooseFrame
{
public:
    void plug()
    {
        fakehidraw::plug(kNode, EmulatedFrame::kVendorId, 0x0001, "Loose Frame", [this](int fd) { serve(fd); });
    }

    void send(const Bytes& report) { fakehidraw::sendToHosts(kNode, report.data(), report.size()); }

    // Waits until the host wrote `count` reports.
    bool waitForWrites(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, testDeadline(), [&] { return writes >= count; });
    }

    // Set before plugging.
    std::vector<Bytes> detailAnswer = {sized(detailReply(), 64)};

private:
    void serve(int fd)
    {
        unsigned char command[64];
        while (::recv(fd, command, sizeof command, 0) > 0) {
            if (command[0] == 0xFC && command[1] == 0xA3 && command[2] == 0x00) {
                for (const Bytes& report : detailAnswer)
                    ::send(fd, report.data(), report.size(), MSG_NOSIGNAL);
            }
            std::lock_guard<std::mutex> guard(lock);
            ++writes;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    size_t writes = 0;
};

enum class Act
{
    BadReportWhileListed,        // the frame is listed, then sends the bad report
    BadReportBeforeDetailReply,  // plugged later, it sends the bad report and then its detail reply
    UnplugWhileCommandWaits,     // listed, unplugged once it has the command
    UnplugBeforeDetailReply,     // plugged later, unplugged once it has the detail request
};

struct BadInputRow
{
    const char* name;
    Act act;
    size_t length;                // of the bad report
    std::vector<bool> events;     // `attached` of every device callback
    std::vector<int> rawLengths;  // of every raw record
    size_t touches;               // multitouch callbacks
};

class BadInputTest : public KitTest, public testing::WithParamInterface<BadInputRow>
{
protected:
    LooseFrame frame;
};

TEST_P(BadInputTest, NoHangNoFalseHotPlugNoLostTouch)
{
    const BadInputRow& row = GetParam();
    addScanPacer();
    const Bytes bad = sized(row.act == Act::BadReportWhileListed ? touchReport() : detailReply(), row.length);
    const bool plugFirst = row.act == Act::BadReportWhileListed || row.act == Act::UnplugWhileCommandWaits;
    if (row.act == Act::BadReportBeforeDetailReply)
        frame.detailAnswer = {bad, sized(detailReply(), 64)};
    if (row.act == Act::UnplugBeforeDetailReply)
        frame.detailAnswer = {};
    if (plugFirst)
        frame.plug();
    ASSERT_EQ(init(), plugFirst ? 1 : 0);
    if (!plugFirst)
        frame.plug();

    switch (row.act) {
    case Act::BadReportWhileListed:
        frame.send(bad);
        break;
    case Act::BadReportBeforeDetailReply:
        ASSERT_TRUE(recorder.waitForEvents(1));
        break;
    case Act::UnplugWhileCommandWaits: {
        bool answered = true;
        std::thread command([&] { answered = kit->EnableTouch(&listed[0]); });
        const bool commandCame = frame.waitForWrites(2);
        fakehidraw::unplug(kNode);
        command.join();
        ASSERT_TRUE(commandCame);
        EXPECT_FALSE(answered);
        break;
    }
    case Act::UnplugBeforeDetailReply:
        ASSERT_TRUE(frame.waitForWrites(1));
        fakehidraw::unplug(kNode);
        break;
    }

    const bool stillThere = row.act == Act::BadReportWhileListed || row.act == Act::BadReportBeforeDetailReply;
    if (stillThere) {
        frame.send(sized(touchReport(), 64));
        EXPECT_TRUE(recorder.waitForTouches(row.touches));
        EXPECT_EQ(record(kNode).firmware, kFirmware);
    }
    ASSERT_TRUE(recorder.waitForEvents(row.events.size()));
    waitForScans(2);

    std::vector<bool> events;
    for (const KitRecorder::DeviceEvent& event : recorder.events())
        events.push_back(event.attached);
    EXPECT_EQ(events, row.events);
    std::vector<int> rawLengths;
    for (const _TsrDeviceData& raw : recorder.raws())
        rawLengths.push_back(raw.length);
    EXPECT_EQ(rawLengths, row.rawLengths);
    const auto touches = recorder.touches();
    ASSERT_EQ(touches.size(), row.touches);
    if (stillThere) {
        EXPECT_EQ(touches.back()[0].x, 0x123);
        EXPECT_EQ(touches.back()[0].y, 0x456);
    }
    EXPECT_EQ(kit->GetDeviceCount(), stillThere ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputTest,
    testing::Values(
        BadInputRow{"empty report while listed", Act::BadReportWhileListed, 0, {}, {64}, 1},
        BadInputRow{"1 byte while listed", Act::BadReportWhileListed, 1, {}, {1, 64}, 2},
        BadInputRow{"63 bytes while listed", Act::BadReportWhileListed, 63, {}, {63, 64}, 2},
        BadInputRow{"65 bytes while listed", Act::BadReportWhileListed, 65, {}, {64, 64}, 2},
        BadInputRow{"4096 bytes while listed", Act::BadReportWhileListed, 4096, {}, {64, 64}, 2},
        // A report too short to hold the firmware code is no detail reply; a
        // longer one is, and the detail reply after it is a command reply.
        BadInputRow{"empty report before the detail reply", Act::BadReportBeforeDetailReply, 0, {true}, {64}, 1},
        BadInputRow{"1 byte before the detail reply", Act::BadReportBeforeDetailReply, 1, {true}, {64}, 1},
        BadInputRow{"63 bytes before the detail reply", Act::BadReportBeforeDetailReply, 63, {true}, {64, 64}, 1},
        BadInputRow{"65 bytes before the detail reply", Act::BadReportBeforeDetailReply, 65, {true}, {64, 64}, 1},
        BadInputRow{"4096 bytes before the detail reply", Act::BadReportBeforeDetailReply, 4096, {true}, {64, 64}, 1},
        BadInputRow{"unplugged while a command waits", Act::UnplugWhileCommandWaits, 0, {false}, {}, 0},
        BadInputRow{"unplugged before the detail reply", Act::UnplugBeforeDetailReply, 0, {true, false}, {}, 0}),
    CaseNameOf());

}  // namespace
