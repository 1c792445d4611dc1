/*
 * Runs TsrDevice against emulated frames in place of real hidraw nodes. A test plugs frames in,
 * scans or opens them, and then checks both the record that came back and the reports that reached
 * the frame. A scan identifies nodes and fills in little more than ids and path; opening a node
 * reads the rest, and for family 1 this includes a question to the frame that may stay unanswered.
 * The counters of fakehidraw show which nodes were opened and whether a descriptor is still open.
 */
#include "TsrDevice.h"
#include "framepark.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class DeviceTest : public testing::Test
{
protected:
    // Runs after the test body has ended and its local TsrDevice is gone, so the check also covers
    // descriptors that the destructor had to close.
    void TearDown() override
    {
        frames.clear();
        EXPECT_EQ(fakehidraw::openDescriptors(), 0);
    }

    // The node number becomes the N of /dev/hidrawN. The frame belongs to the park, so the
    // reference must not be used after frames.clear().
    EmulatedFrame& add(int node, uint16_t pid, uint16_t firmware = 0x3320, uint16_t vid = EmulatedFrame::kVendorId)
    {
        return frames.add(node, pid, firmware, vid);
    }

    FramePark frames;
};

std::vector<std::string> paths(const _TsrDeviceInfo* list, int count)
{
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(list[i].path);
    return result;
}

// The fill pattern reads as vid 0x5A5A. Clearing the list up front, or writing the ids of the
// foreign device before it is refused, would change it.
TEST_F(DeviceTest, ScanWithoutFramesLeavesTheListAlone)
{
    _TsrDeviceInfo list[4];
    std::memset(list, 0x5A, sizeof list);
    add(2, 0x0001, 0x3320, 0x046D);  // a foreign device
    EXPECT_EQ(TsrDevice::EnumTessaro(list, 4), 0);
    EXPECT_EQ(list[0].vid, 0x5A5A);
}

// The products are the edges of both ranges and their neighbours outside. Nodes 2, 3, 6 and 7 hold
// the outsiders, which leaves 0, 1, 4 and 5.
TEST_F(DeviceTest, ScanAcceptsTheIdRangesUpToTheirEdges)
{
    const uint16_t products[] = {0x0000, 0x004F, 0x0050, 0x00FF, 0x0100, 0x01FF, 0x0200, 0xFFFF};
    int node = 0;
    for (uint16_t pid : products)
        add(node++, pid);
    // A product id from the first range does not help under a neighbouring vendor id.
    add(node, 0x0001, 0x3320, 0x1FF6);
    _TsrDeviceInfo list[64] = {};
    list[0].firmware = 0x4242;  // only vid, pid and path are filled
    const int count = TsrDevice::EnumTessaro(list, 64);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(paths(list, count),
              (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw4", "/dev/hidraw5"}));
    EXPECT_EQ(list[0].pid, 0x0000);
    EXPECT_EQ(list[1].pid, 0x004F);
    EXPECT_EQ(list[2].pid, 0x0100);
    EXPECT_EQ(list[3].pid, 0x01FF);
    EXPECT_EQ(list[3].vid, 0x1FF7);
    EXPECT_EQ(list[0].firmware, 0x4242);
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
}

// The list is full after nodes 3 and 10. The scan still opens node 20 before it stops, so that
// descriptor must be closed on the way out, and node 30 is not reached. Nodes come in numeric
// order, 3 before 10.
TEST_F(DeviceTest, ScanStopsAtMaxAndClosesTheNodeItJustOpened)
{
    add(3, 0x0001);
    add(10, 0x0101);
    add(20, 0x0002);
    add(30, 0x0003);
    _TsrDeviceInfo list[2] = {};
    EXPECT_EQ(TsrDevice::EnumTessaro(list, 2), 2);
    EXPECT_EQ(paths(list, 2), (std::vector<std::string>{"/dev/hidraw3", "/dev/hidraw10"}));
    EXPECT_EQ(fakehidraw::openCount(20), 1);
    EXPECT_EQ(fakehidraw::openCount(30), 0);
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
}

// Node 128 is not even opened, so the limit lies in the scan itself and not in a filter on its
// results.
TEST_F(DeviceTest, ScanCoversNodes0To127Only)
{
    add(0, 0x0001);
    add(127, 0x0001);
    add(128, 0x0001);
    _TsrDeviceInfo list[8] = {};
    EXPECT_EQ(TsrDevice::EnumTessaro(list, 8), 2);
    EXPECT_EQ(paths(list, 2), (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw127"}));
    EXPECT_EQ(fakehidraw::openCount(128), 0);
}

TEST_F(DeviceTest, OpeningAFamily1FrameReadsItsRecord)
{
    EmulatedFrame& frame = add(4, 0x0021, 0x3320);
    TsrDevice device;
    ASSERT_TRUE(device.OpenDevice("/dev/hidraw4"));
    const _TsrDeviceInfo record = device.GetDevInfo();
    EXPECT_EQ(record.devType, 1u);
    EXPECT_EQ(record.vid, 0x1FF7);
    EXPECT_EQ(record.pid, 0x0021);
    EXPECT_EQ(record.firmware, 0x3320);
    // The handle is the descriptor cut to 16 bits.
    EXPECT_EQ(record.handle, static_cast<uint16_t>(device.Descriptor()));
    EXPECT_STREQ(record.name, "Frame 4");
    EXPECT_STREQ(record.path, "/dev/hidraw4");
    EXPECT_EQ(record.widthData, 0);
    // The firmware above came from an answer: the first report the frame got is the detail
    // request.
    ASSERT_FALSE(frame.received().empty());
    EXPECT_EQ(frame.received()[0], frameReport({0xFC, 0xA3, 0x00}));
}

TEST_F(DeviceTest, BothDetailLayouts)
{
    struct Case
    {
        uint16_t firmware;
        uint32_t detailA;
        uint16_t detailB;
    };
    for (const Case& c : {Case{0x2101, 0x332211, 0x6655}, Case{0x3000, 0x77665544, 0x2211}}) {
        EmulatedFrame& frame = add(5, 0x0001, c.firmware);
        FrameReport reply = frame.standardDetailReply();
        const unsigned char details[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        // Overwrites bytes 5 to 11 only, so the firmware code at byte 22, which selects the
        // layout, stays as the frame set it.
        std::memcpy(reply.data() + 5, details, sizeof details);
        frame.setDetailAnswer({reply});
        TsrDevice device;
        ASSERT_TRUE(device.OpenDevice("/dev/hidraw5"));
        EXPECT_EQ(device.GetDevInfo().firmware, c.firmware);
        EXPECT_EQ(device.GetDevInfo().detailA, c.detailA);
        EXPECT_EQ(device.GetDevInfo().detailB, c.detailB);
        // The next round plugs its frame into the same node, so this one has to go first.
        frames.clear();
    }
}

TEST_F(DeviceTest, TouchReportsBeforeTheDetailReplyAreNoAnswer)
{
    EmulatedFrame& frame = add(6, 0x0001, 0x3118);
    // Both touch reports have something where a detail reply holds its firmware code: 0x1234 here
    // and 0x5500 in the old one. Taking either for the answer would show up as a wrong firmware.
    FrameReport touch = frameReport({0xFB, 0x03, 0x01});
    touch[22] = 0x34;
    touch[23] = 0x12;
    FrameReport oldTouch = frameReport({0xFC, 0xC1, 0x00});
    oldTouch[23] = 0x55;
    frame.setDetailAnswer({touch, oldTouch, frame.standardDetailReply()});
    TsrDevice device;
    ASSERT_TRUE(device.OpenDevice("/dev/hidraw6"));
    EXPECT_EQ(device.GetDevInfo().firmware, 0x3118);
}

// The emulated frame has firmware 0x3320, but the record keeps 0 because nobody asks for it.
TEST_F(DeviceTest, Family2FramesAreNotAskedForDetails)
{
    EmulatedFrame& frame = add(7, 0x0150);
    TsrDevice device;
    ASSERT_TRUE(device.OpenDevice("/dev/hidraw7"));
    const _TsrDeviceInfo record = device.GetDevInfo();
    EXPECT_EQ(record.devType, 2u);
    EXPECT_EQ(record.firmware, 0);
    EXPECT_EQ(record.detailA, 0u);
    EXPECT_EQ(record.detailB, 0);
    // The marker proves that nothing was sent earlier: it must be the first report the frame
    // receives.
    const FrameReport marker = frameReport({0xFE, 0x99});
    ASSERT_EQ(device.WriteData(marker.data(), 64), 64);
    ASSERT_TRUE(frame.waitForReceived(1));
    EXPECT_EQ(frame.received()[0], marker);
}

// No answer is not a failure to open. The family comes from the product id, and firmware 0 marks
// the code as unread.
TEST_F(DeviceTest, ASilentFamily1FrameKeepsFirmware0)
{
    EmulatedFrame& frame = add(8, 0x0001, 0x3320);
    frame.setDetailAnswer({});
    TsrDevice device;
    ASSERT_TRUE(device.OpenDevice("/dev/hidraw8"));
    EXPECT_EQ(device.GetDevInfo().firmware, 0);
    EXPECT_EQ(device.GetDevInfo().devType, 1u);
}

// Tries no path, a node without a frame, and a foreign vendor. The last one is opened before it
// can be refused, so it must be closed again and leave no ids in the record.
TEST_F(DeviceTest, OpeningSomethingElseFailsAndLeavesNothingOpen)
{
    add(9, 0x0001, 0x3320, 0x046D);
    TsrDevice device;
    EXPECT_FALSE(device.OpenDevice(nullptr));
    EXPECT_FALSE(device.OpenDevice("/dev/hidraw11"));
    EXPECT_FALSE(device.OpenDevice("/dev/hidraw9"));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetDevInfo().vid, 0);
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
    unsigned char buffer[64] = {};
    // On a closed device both transfers return 0, while a read from an unplugged frame returns a
    // negative value.
    EXPECT_EQ(device.WriteData(buffer, 64), 0);
    EXPECT_EQ(device.ReadData(buffer, 64), 0);
}

TEST_F(DeviceTest, ReadsOneReportAndFailsWithEIOOnceUnplugged)
{
    EmulatedFrame& frame = add(12, 0x0101);
    TsrDevice device;
    ASSERT_TRUE(device.OpenDevice("/dev/hidraw12"));
    frame.sendReport(frameReport({0xFD, 0x00, 0x07}));
    unsigned char buffer[64];
    ASSERT_EQ(device.ReadData(buffer, 64), 64);
    EXPECT_EQ(buffer[2], 0x07);
    frame.unplug();
    // Cleared first, so that the EIO found below comes from this read and not from an earlier
    // call.
    errno = 0;
    EXPECT_LT(device.ReadData(buffer, 64), 0);
    EXPECT_EQ(errno, EIO);
    device.CloseDevice();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
}

// An open call returns the lowest free descriptor, so closing standard input makes the frame get
// 0. A test for a descriptor above 0 would take this open frame for a closed one.
TEST_F(DeviceTest, ADescriptorOf0IsAnOpenFrame)
{
    EmulatedFrame& frame = add(15, 0x0101);
    const int savedInput = ::dup(0);
    ::close(0);
    TsrDevice device;
    const bool opened = device.OpenDevice("/dev/hidraw15");
    // The results are only collected here and are checked once standard input is back in place.
    const int descriptor = device.Descriptor();
    const _TsrDeviceInfo record = device.GetDevInfo();
    const FrameReport marker = frameReport({0xFE, 0x42});
    const int written = device.WriteData(marker.data(), 64);
    // Must come before the restore: dup2 would replace descriptor 0 under the device, and a later
    // close by the device would then shut the restored input.
    device.CloseDevice();
    ::dup2(savedInput, 0);
    ::close(savedInput);
    EXPECT_TRUE(opened);
    EXPECT_EQ(descriptor, 0);
    EXPECT_EQ(record.handle, 0);
    EXPECT_STREQ(record.path, "/dev/hidraw15");
    EXPECT_EQ(written, 64);
    EXPECT_TRUE(frame.waitForReceived(marker));
}

// Handle and firmware may differ between two records of one frame, as the handle comes from the
// descriptor and the firmware may be unread. A different path or product id makes it another
// frame.
TEST_F(DeviceTest, FramesAreTheSameByIdsAndPathOnly)
{
    add(13, 0x0101);
    TsrDevice device;
    ASSERT_TRUE(device.OpenDevice("/dev/hidraw13"));
    _TsrDeviceInfo other = device.GetDevInfo();
    other.handle = static_cast<uint16_t>(other.handle + 1);
    other.firmware = 0x3320;
    EXPECT_TRUE(device.CmpDevInfo(other));
    std::strcpy(other.path, "/dev/hidraw14");
    EXPECT_FALSE(device.CmpDevInfo(other));
    other = device.GetDevInfo();
    other.pid = 0x0102;
    EXPECT_FALSE(device.CmpDevInfo(other));
}

}  // namespace
