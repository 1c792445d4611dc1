// The Java device manager's road through the library against emulated
// devices: discovery, open, strings, reports, writes, DFU, unplug, destroy.
#include "javatest.h"
#include "testdeadline.h"
#include "usbtestbed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The harness answers a Java string in double quotes and null as <null>, so an expected string
// needs its quotes to match.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Runs each test with a JVM that is already subscribed. The subscription owns libusb's default
// context, and without it connect is refused.
class JavaDevices : public JavaTest
{
protected:
    void SetUp() override
    {
        JavaTest::SetUp();
        // A skip in the base class only returns from the base SetUp, so it has to be checked here
        // before a JVM is started.
        if (IsSkipped())
            return;
        ASSERT_EQ(startJava().call("subscribe"), "ok");
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skipped SetUp, and then there is no harness to
        // call. The unsubscribe goes out before the base class cleans up.
        if (m_java) {
            EXPECT_EQ(m_java->call("unsubscribe"), "ok");
        }
        JavaTest::TearDown();
    }
    JavaHarness& java() { return *m_java; }

    // Creates a device object and connects it; returns its handle.
    std::string connect(const std::string& id, const std::string& expected = "1")
    {
        const std::string handle = java().call("create");
        // A mismatch does not stop the test. The handle is returned even when a refusal is
        // expected, because the native object exists either way and still has to be destroyed.
        EXPECT_EQ(java().call("connect " + handle + " " + id), expected);
        return handle;
    }

    // Built before SetUp and destroyed after TearDown, so the emulated bus is there for the whole
    // life of the subscription.
    UsbTestbed m_testbed;
};

TEST_F(JavaDevices, OpensATabletFoundByDiscovery)
{
    FakeUsbDeviceSpec spec = Devices::tablet(0x172F, 0x0031);
    // The first byte of each reply is skipped. Here 0x02 and 0x35, which is 53 in decimal, become
    // the firmware text 02.53. The two limits are little-endian and lowered by one: FF 7F is 32767
    // and gives 32766, and 00 50 is 20480 and gives 20479.
    spec.featureReplies[{0x04, 0x00}] = {0x00, 0x35, 0x02};
    spec.featureReplies[{0x01, 0x00}] = {0x00, 0xFF, 0x7F};
    spec.featureReplies[{0x01, 0x01}] = {0x00, 0x00, 0x50};
    FakeUsbDevice& fake = m_testbed.addDevice(spec, 2, 3);
    m_testbed.addDevice(Devices::unsupported(), 2, 4);
    const std::string discovered = java().call("discover");
    // The unsupported device at 002/004 is on the bus as well but must not be listed.
    ASSERT_EQ(discovered, quoted("002/003-172f-0031-00-00"));

    const std::string handle = connect("002/003-172f-0031-00-00");
    EXPECT_EQ(java().call("vid " + handle), "5935");
    EXPECT_EQ(java().call("pid " + handle), "49");
    EXPECT_EQ(java().call("product " + handle), quoted("Test Pen"));
    EXPECT_EQ(java().call("serial " + handle), quoted("SN0001"));
    EXPECT_EQ(java().call("firmware " + handle), quoted("02.53"));
    EXPECT_EQ(java().call("xMax " + handle), "32766");
    EXPECT_EQ(java().call("maxX " + handle), "32766");
    EXPECT_EQ(java().call("maxY " + handle), "20479");
    // The direct queries look a device up by bus and address alone, so they also answer for an
    // unsupported one: 4660 is 0x1234. The next call shows that the address is found inside other
    // text too.
    EXPECT_EQ(java().call("vidDirect 002/004"), "4660");
    EXPECT_EQ(java().call("pidDirect x002/003x"), "49");

    // Writes are cut or filled to the report length.
    const std::string longReport(2 * 70, 'a');
    EXPECT_EQ(java().call("write " + handle + " " + longReport), "1");
    EXPECT_EQ(java().call("writeFirmware " + handle + " 0102"), "1");
    EXPECT_EQ(java().call("control " + handle + " 0A0B"), "1");
    const auto sent = fake.outTransfers();
    // Three sends leave two OUT transfers, because the control request goes over endpoint 0 and is
    // recorded apart. The first had 70 bytes and was cut to 64; the second had two and was filled
    // with zeros.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].endpoint, 0x01);
    EXPECT_EQ(sent[0].data, Bytes(64, 0xAA));
    Bytes padded(64, 0);
    padded[0] = 1;
    padded[1] = 2;
    EXPECT_EQ(sent[1].data, padded);
    const auto control = fake.controlRequests().back();
    EXPECT_EQ(control.value, 0x0200);
    EXPECT_EQ(control.length, 64);
    EXPECT_EQ(control.data[1], 0x0B);
    EXPECT_EQ(control.data[2], 0);

    EXPECT_EQ(java().call("destroy " + handle), "ok");
    // The log reaches the harness on a thread of its own: wait for the last line of the close.
    EXPECT_TRUE(waitUntilDeadline([&] {
        return java().logLines().find("USBBRIDGE: close_Device: About to release interface and close for handle ")
               != std::string::npos;
    }));
    const std::string log = java().logLines();
    EXPECT_NE(log.find("USBBRIDGE: close_Device on handle "), std::string::npos);
    EXPECT_NE(log.find("USBBRIDGE: readThreadLoop has stopped. No IN transactions will be processed."),
              std::string::npos);
    EXPECT_NE(log.find("USBBRIDGE: close_Device: About to clear input report queue for handle "), std::string::npos);
    EXPECT_FALSE(fake.interfaceClaimed());
}

TEST_F(JavaDevices, TenThousandReportsArriveInOrder)
{
    FakeUsbDevice& fake = m_testbed.addDevice(Devices::tablet(0x078C, 0x0700), 1, 2);
    constexpr int kReports = 10000;
    // The reports are queued before the device is opened, so the reader starts on a full backlog.
    // The first four bytes hold the number, low byte first (9999 is 0F 27 00 00), which makes a
    // lost or swapped report visible.
    for (int i = 0; i < kReports; ++i) {
        Bytes report(64, 0x5A);
        for (int b = 0; b < 4; ++b)
            report[size_t(b)] = uint8_t(i >> (8 * b));
        fake.pushReport(report);
    }
    const std::string handle = connect("001/002-078c-0700-00-00");
    // The harness reads for up to its limit; the call waits a minute longer.
    const std::string readLimitMs = std::to_string(testDeadlineMs(std::chrono::seconds(120)));
    EXPECT_EQ(java().call("readAll " + handle + " " + std::to_string(kReports) + " " + readLimitMs, 180000),
              "received=10000 outOfOrder=0 length=64");
    // An empty queue answers null at once, and a report delivered twice would turn up here.
    EXPECT_EQ(java().call("read " + handle), "<null>");
    EXPECT_EQ(java().call("destroy " + handle), "ok");
}

TEST_F(JavaDevices, UnplugWhileReadingEndsTheReader)
{
    FakeUsbDevice& fake = m_testbed.addDevice(Devices::tablet(0x10C4, 0x0001), 1, 2);
    const std::string handle = connect("001/002-10c4-0001-00-00");
    fake.pushReport({0, 0, 0, 0, 1});
    // Five bytes go in and Java gets 64. Receiving this report also proves that the reader was
    // running before the device is pulled out.
    EXPECT_EQ(java().call("readAll " + handle + " 1 20000"), "received=1 outOfOrder=0 length=64");
    m_testbed.unplug(fake);
    // The reader ends on its own after the unplug, but the native object lives on: its handle
    // stays valid, reads and writes just fail, and destroy is still needed.
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: readThreadLoop has stopped. No IN transactions will be processed."));
    EXPECT_EQ(java().call("read " + handle), "<null>");
    EXPECT_EQ(java().call("write " + handle + " 01"), "0");
    EXPECT_EQ(java().call("destroy " + handle), "ok");
}

TEST_F(JavaDevices, DestroyReturnsWhileTheReaderWaits)
{
    FakeUsbDevice& fake = m_testbed.addDevice(Devices::tablet(0x5543, 0x0064), 1, 2);
    const std::string handle = connect("001/002-5543-0064-00-00");
    // This vendor has the doubled-limits quirk: 8190 is twice 4095.
    EXPECT_EQ(java().call("maxX " + handle), "8190");
    // Waits up to 10 seconds (200 times 50 ms) for the reader to block in its transfer. A destroy
    // sent earlier could miss the case this test is about.
    for (int i = 0; i < 200 && fake.pendingInTransfers() == 0; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(fake.pendingInTransfers(), 1);
    // Without cancelling the pending transfer this would wait for ever.
    EXPECT_EQ(java().call("destroy " + handle, 30000), "ok");
    EXPECT_EQ(fake.pendingInTransfers(), 0);
    // The handle was forgotten by destroy, so it is answered with the failure value.
    EXPECT_EQ(java().call("vid " + handle), "0");
}

TEST_F(JavaDevices, SecondConnectOfAnOpenDeviceIsRefused)
{
    m_testbed.addDevice(Devices::tablet(0x078C, 0x0700), 1, 2);
    m_testbed.addDevice(Devices::tablet(0x10C4, 0x0002), 1, 3);
    const std::string handle = connect("001/002-078c-0700-00-00");
    EXPECT_EQ(java().call("connect " + handle + " 001/003-10c4-0002-00-00"), "0");
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: m_usb_handle is not NULL.  Device is already open."));
    // The refused connect leaves the first device in place: 1932 is 0x078C, not the 0x10C4 of the
    // second.
    EXPECT_EQ(java().call("vid " + handle), "1932");
    EXPECT_EQ(java().call("destroy " + handle), "ok");
}

TEST_F(JavaDevices, DownloadsFirmwareBlockByBlock)
{
    // The maker's text decides whether a DFU device is accepted; the next test has the same
    // product with another maker and is refused.
    FakeUsbDevice& fake = m_testbed.addDevice(Devices::dfuDevice(std::string("Maker ") + "VELLORAD"), 1, 7);
    EXPECT_EQ(java().call("discover"), quoted("001/007-0483-ffffdf11-00-00"));
    const std::string handle = connect("001/007-0483-ffffdf11-00-00");
    EXPECT_EQ(java().call("dfuDetach " + handle), "1");
    // In the DFU standard, state 02 is idle, 06 is waiting to manifest the image and 0a is the
    // error state.
    EXPECT_EQ(java().call("dfuState " + handle), "02");
    // 65536 bytes in blocks of 1024 make 64 blocks. The empty block that ends the download is not
    // in this count, but the device records it as the 65th.
    EXPECT_EQ(java().call("dfuImage " + handle + " 65536 1024", 120000), "blocks=64 state=06");
    // The six bytes are the status, a three-byte poll timeout with the low byte first (1 ms here),
    // the state and a string index.
    EXPECT_EQ(java().call("dfuStatus " + handle), "000100000600");
    // A block after the end is refused (a stall); the status tells why.
    EXPECT_EQ(java().call("dfuDownload " + handle + " 65 0102 2"), "0");
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: DFU Download Failed."));
    EXPECT_EQ(java().call("dfuStatus " + handle), "0e0100000a00");
    // Clearing the status is what leaves the error state. The abort then finds the device idle,
    // and the state read afterwards confirms that it stayed so.
    EXPECT_EQ(java().call("dfuClear " + handle), "1");
    EXPECT_EQ(java().call("dfuAbort " + handle), "1");
    EXPECT_EQ(java().call("dfuState " + handle), "02");
    // One too long for a request never goes out.
    EXPECT_EQ(java().call("dfuDownload " + handle + " 1 - 70000"), "0");

    const auto blocks = fake.dfuBlocks();
    // 64 data blocks and the closing empty one. Neither refused download, the stalled one nor the
    // oversized one, may add to them.
    ASSERT_EQ(blocks.size(), 65u);
    Bytes image;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The numbers have to be checked apart from the bytes: the image pattern repeats every 256
        // bytes, so all the 1024-byte blocks are alike and swapped ones would not show in the
        // data.
        EXPECT_EQ(blocks[i].first, i) << i;
        image.insert(image.end(), blocks[i].second.begin(), blocks[i].second.end());
    }
    ASSERT_EQ(image.size(), 65536u);
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(image[i], uint8_t((i * 7 + 3) & 0xFF)) << i;
    EXPECT_TRUE(blocks.back().second.empty());
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: DFU Download Succeeded.  Bytes written (1024)"));
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: DFU Download Succeeded.  Bytes written (0)"));
    EXPECT_EQ(java().call("destroy " + handle), "ok");
}

TEST_F(JavaDevices, DfuDeviceOfAnotherMakerIsRefused)
{
    FakeUsbDevice& fake = m_testbed.addDevice(Devices::dfuDevice("Someone Else"), 1, 7);
    const std::string handle = connect("001/007-0483-ffffdf11-00-00", "0");
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: DFU Device isn't ours.  Closing device."));
    // A refused device must stay with its kernel driver, or it would be unusable for the rest of
    // the system.
    EXPECT_TRUE(fake.kernelDriverBound());
    // The object outlives the refused connect, so this call finds it and fails for want of an open
    // device, with a different line than an unknown handle gets.
    EXPECT_EQ(java().call("dfuDetach " + handle), "0");
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: DFU Detach Failed. m_usb_handle was NULL."));
    EXPECT_EQ(java().call("destroy " + handle), "ok");
}

}  // namespace
