// USBDevice against emulated devices: open, strings and limits, reports,
// writes, control transfers, DFU requests, unplug and close.
#include "casename.h"
#include "discovery.h"
#include "logcapture.h"
#include "testdeadline.h"
#include "usbdevice.h"
#include "usbsession.h"
#include "usbtestbed.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <functional>

namespace {

// Device ids as libusb enumerates them, written the way Java receives them.
std::string idOf(int bus, int address, const FakeUsbDeviceSpec& spec)
{
    char text[64];
    // The ids pass through a signed 16-bit type, as in a Java short, so values from 0x8000 up are
    // sign-extended to eight digits: 0xDF11 prints as ffffdf11, while 0x0483 prints as 0483.
    std::snprintf(text, sizeof text, "%03d/%03d-%04x-%04x-%02x-%02x", bus, address,
                  unsigned(int(int16_t(spec.vendorId))), unsigned(int(int16_t(spec.productId))), spec.deviceClass,
                  spec.deviceSubclass);
    return text;
}

// The device's reader runs on a thread of its own, so the tests wait for its effects with this
// instead of expecting them right after an action. False means that the default deadline passed
// first.
bool waitUntil(const std::function<bool()>& condition)
{
    return waitUntilDeadline(condition);
}

// Members are constructed before SetUp() and destroyed after TearDown(), so the session starts and
// stops while the testbed exists and the log is captured. A USBDevice local to a test body is gone
// before TearDown() runs.
class UsbDeviceTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(UsbSession::start()); }
    void TearDown() override { UsbSession::stop(); }

    // Remembers the spec and address, so id() names the device last added through here. A device
    // put straight into m_testbed leaves id() as it was.
    FakeUsbDevice& add(const FakeUsbDeviceSpec& spec, int address = 2)
    {
        m_spec = spec;
        m_address = address;
        return m_testbed.addDevice(spec, 1, address);
    }
    std::string id() const { return idOf(1, m_address, m_spec); }

    UsbTestbed m_testbed;
    LogCapture m_log;
    FakeUsbDeviceSpec m_spec;
    int m_address = 2;
};

// One device together with the limits and firmware text that it must report once open. The limits
// can differ from those in its report descriptor, since some vendors get special treatment.
struct VendorCase
{
    const char* name;
    FakeUsbDeviceSpec spec;
    int32_t maxX;
    int32_t maxY;
    const char* firmware;
};

// After a first byte of 0 each reply carries its value low byte first: 0xFF, 0x7F is 0x7FFF =
// 32767, and 0x00, 0x50 is 0x5000 = 20480. The firmware reply is read from the back in decimal:
// 0x02 is 2 and 0x35 is 53, giving "02.53".
FakeUsbDeviceSpec withFeatureReplies(uint16_t vendor)
{
    FakeUsbDeviceSpec spec = Devices::tablet(vendor, 0x0031);
    spec.featureReplies[{0x04, 0x00}] = {0x00, 0x35, 0x02};  // firmware 02.53
    spec.featureReplies[{0x01, 0x00}] = {0x00, 0xFF, 0x7F};  // X range 32767
    spec.featureReplies[{0x01, 0x01}] = {0x00, 0x00, 0x50};  // Y range 20480
    return spec;
}

class OpenEachVendor : public UsbDeviceTest, public testing::WithParamInterface<VendorCase>
{
};

TEST_P(OpenEachVendor, ReadsStringsLimitsAndFirmware)
{
    const VendorCase& c = GetParam();
    FakeUsbDevice& fake = add(c.spec);
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    EXPECT_EQ(device.getVID(), c.spec.vendorId);
    EXPECT_EQ(device.getPID(), c.spec.productId);
    EXPECT_EQ(device.GetProductName(), "Test Pen");
    EXPECT_EQ(device.GetSerialNumber(), "SN0001");
    EXPECT_EQ(device.GetMaxX(), c.maxX);
    EXPECT_EQ(device.GetMaxY(), c.maxY);
    EXPECT_EQ(device.GetFirmwareVersion(), c.firmware);
    EXPECT_EQ(device.inputReportLength(), 64);
    // Opening takes the interface away from the kernel's driver and claims it; both are needed
    // before reports can be read here.
    EXPECT_TRUE(fake.interfaceClaimed());
    EXPECT_FALSE(fake.kernelDriverBound());
    EXPECT_TRUE(m_log.contains("USBBRIDGE: open_Device() Looking For : " + id()));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: open_Device() Found : " + id()));
    device.close_Device();
    EXPECT_FALSE(fake.interfaceClaimed());
}

// The descriptor gives 4095 and 2047. Vendor 5543 doubles them to 8190 and 4094. Vendors 172f and
// 08ca use the feature replies less one, 32767 - 1 and 20480 - 1. Without replies 172f falls back
// to the descriptor's limits, and to the interface name "1.07" as firmware version.
INSTANTIATE_TEST_SUITE_P(
    Vendors, OpenEachVendor,
    testing::Values(VendorCase{"Vendor078c", Devices::tablet(0x078C, 0x0700), 4095, 2047, "1.07"},
                    VendorCase{"Vendor10c4", Devices::tablet(0x10C4, 0x8A10), 4095, 2047, "1.07"},
                    VendorCase{"Vendor5543DoublesLimits", Devices::tablet(0x5543, 0x0064), 8190, 4094, "1.07"},
                    VendorCase{"Vendor172fAsksFeatures", withFeatureReplies(0x172F), 32766, 20479, "02.53"},
                    VendorCase{"Vendor08caAsksFeatures", withFeatureReplies(0x08CA), 32766, 20479, "02.53"},
                    VendorCase{"Vendor172fWithoutAnswersKeepsDescriptor", Devices::tablet(0x172F, 0x0031), 4095, 2047,
                               "1.07"}),
    CaseNameOf());

TEST_F(UsbDeviceTest, OpenWithoutSubscriptionFails)
{
    // SetUp() has started a session, so it is stopped here to get the state without a context.
    UsbSession::stop();
    add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    EXPECT_FALSE(device.open_Device(id()));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: open_Device() failed.  No USB context; subscribe first."));
    // TearDown() stops a session, so one is started again to keep the calls paired.
    ASSERT_TRUE(UsbSession::start());
}

// An open device keeps the USB context in use: after stop() its reader still delivers reports, and
// the context goes only when the device closes.
TEST_F(UsbDeviceTest, ContextOutlivesUnsubscriptionWhileADeviceIsOpen)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    UsbSession::stop();
    fake.pushReport({7});
    // read_Device() returns 0 while the queue is empty, so the condition is simply tried again
    // until the report has come through.
    ASSERT_TRUE(waitUntil([&] {
        char report[64];
        return device.read_Device(report, sizeof report, 1) == 64;
    }));
    device.close_Device();
    USBDevice again;
    // No subscription and no open device are left to hold the context, so this open fails like one
    // made before subscribing.
    EXPECT_FALSE(again.open_Device(id()));
    ASSERT_TRUE(UsbSession::start());
}

TEST_F(UsbDeviceTest, UnsupportedVendorIsNeverOpened)
{
    add(Devices::unsupported());
    USBDevice device;
    // The device is attached under exactly this id, so the refusal comes from its vendor and not
    // from a failed lookup.
    EXPECT_FALSE(device.open_Device(id()));
    EXPECT_FALSE(m_log.contains("USBBRIDGE: open_Device() Found : " + id()));
}

TEST_F(UsbDeviceTest, SecondOpenIsRefusedAndChangesNothing)
{
    add(Devices::tablet(0x078C, 0x0700), 2);
    const std::string first = id();
    FakeUsbDeviceSpec other = Devices::tablet(0x10C4, 0x1111);
    // The second device is of a supported vendor and really attached, so the handle already open
    // is the only ground for refusing it. It goes in directly to leave m_spec and m_address on the
    // first device.
    m_testbed.addDevice(other, 1, 3);
    USBDevice device;
    ASSERT_TRUE(device.open_Device(first));
    EXPECT_FALSE(device.open_Device(idOf(1, 3, other)));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: m_usb_handle is not NULL.  Device is already open."));
    EXPECT_EQ(device.getVID(), 0x078C);
    EXPECT_EQ(device.getPID(), 0x0700);
    EXPECT_TRUE(device.isOpen());
}

TEST_F(UsbDeviceTest, DfuDeviceOfTheMakerOpensWithoutReader)
{
    // The maker's word stands between two others, so it need only occur somewhere in the
    // manufacturer text.
    FakeUsbDevice& fake = add(Devices::dfuDevice(std::string("Maker ") + kMakerProductWord + " Loader"));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    // The device has no IN endpoint to take a length from; product 0xDF11 gets 64 regardless. No
    // pending transfer means that nothing is trying to read.
    EXPECT_EQ(device.inputReportLength(), 64);
    EXPECT_EQ(fake.pendingInTransfers(), 0);
    // Closing joins the reader, had one started; it logs its start first.
    device.close_Device();
    EXPECT_FALSE(m_log.contains("Read thread is starting"));
    EXPECT_FALSE(m_log.contains("readThreadLoop has stopped"));
}

// Only the loader's own report length makes up for the missing endpoint; a
// device in DFU mode without it opens all the same, with no reports to read.
TEST_F(UsbDeviceTest, DfuModeDeviceWithoutAnEndpointOpens)
{
    FakeUsbDeviceSpec spec = Devices::dfuDevice(std::string("Maker ") + kMakerProductWord + " Loader");
    // Only the product id differs from the loader's spec, so the length of 0 below, in place of
    // 64, comes from the id alone.
    spec.productId = 0x5750;
    add(spec);
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    EXPECT_EQ(device.inputReportLength(), 0);
    EXPECT_FALSE(m_log.contains("USBBRIDGE: Interface 0 has no endpoint.  Device will not be opened."));
}

TEST_F(UsbDeviceTest, DfuDeviceOfAnotherMakerIsClosedAgain)
{
    // The word is present but in lower case, which shows that the comparison heeds case.
    std::string lowerCase = kMakerProductWord;
    for (char& c : lowerCase)
        c = char(std::tolower(c));
    FakeUsbDevice& fake = add(Devices::dfuDevice("Other " + lowerCase));
    USBDevice device;
    EXPECT_FALSE(device.open_Device(id()));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: DFU Device isn't ours.  Closing device."));
    // The manufacturer text is judged after the device has been found and opened, so the refusal
    // has to undo the open: no handle, no claimed interface, and the kernel's driver back in
    // place.
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(fake.interfaceClaimed());
    EXPECT_TRUE(fake.kernelDriverBound());  // given back to the kernel
}

TEST_F(UsbDeviceTest, InterfaceWithoutEndpointFailsOpen)
{
    // The endpoint is missing as in the DFU specs, but this vendor and product are ordinary ones,
    // for which that is fatal.
    FakeUsbDeviceSpec spec = Devices::tablet(0x10C4, 0x0001);
    spec.inPacketSize = 0;
    FakeUsbDevice& fake = add(spec);
    USBDevice device;
    EXPECT_FALSE(device.open_Device(id()));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: Interface 0 has no endpoint.  Device will not be opened."));
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(fake.kernelDriverBound());
}

TEST_F(UsbDeviceTest, ProductDf11ReadsSixtyFourBytesWhateverItsEndpoint)
{
    // The vendor is not the one that dfuDevice() uses, so the product id alone brings the 64
    // bytes, against an endpoint of 8. The maker's word is set so that a check of the maker cannot
    // refuse the device.
    FakeUsbDeviceSpec spec = Devices::tablet(0x10C4, 0xDF11);
    spec.inPacketSize = 8;
    spec.manufacturer = kMakerProductWord;
    add(spec);
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    EXPECT_EQ(device.inputReportLength(), 64);
}

TEST_F(UsbDeviceTest, ReportsQueueOldestFirstAtFullLength)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    // Reports of 3, 64 and 1 bytes go in; each must come out as 64 bytes.
    fake.pushReport({1, 1, 1});
    fake.pushReport(Bytes(64, 2));
    fake.pushReport({3});
    // All three are queued once the reader waits again.
    ASSERT_TRUE(waitUntil([&] { return fake.pendingInTransfers() == 1; }));
    char report[64];
    ASSERT_EQ(device.read_Device(report, sizeof report, 1), 64);
    // The bytes sent come first and zeros fill the rest, checked just behind the data and at the
    // very end.
    EXPECT_EQ(Bytes(report, report + 4), Bytes({1, 1, 1, 0}));
    EXPECT_EQ(Bytes(report + 60, report + 64), Bytes(4, 0));
    ASSERT_EQ(device.read_Device(report, sizeof report, 1), 64);
    EXPECT_EQ(Bytes(report, report + 64), Bytes(64, 2));
    ASSERT_EQ(device.read_Device(report, sizeof report, 1), 64);
    EXPECT_EQ(report[0], 3);
    // Three reports were pushed and three read, so the queue is empty and gives 0.
    EXPECT_EQ(device.read_Device(report, sizeof report, 1), 0);
}

// A transfer that completes with no bytes carries no report: queued, it would
// reach Java as an all-zero report, a pen event nobody made.
TEST_F(UsbDeviceTest, AnEmptyTransferQueuesNoReport)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    // The empty transfer goes first: had it been queued, the first read would return a report
    // starting with 0 instead of 4.
    fake.pushReport({});
    fake.pushReport({4});
    ASSERT_TRUE(waitUntil([&] { return fake.pendingInTransfers() == 1; }));
    char report[64];
    ASSERT_EQ(device.read_Device(report, sizeof report, 1), 64);
    EXPECT_EQ(report[0], 4);
    EXPECT_EQ(device.read_Device(report, sizeof report, 1), 0);
}

TEST_F(UsbDeviceTest, CloseWhileTheReaderWaitsReturnsAndDropsTheQueue)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    fake.pushReport({9});
    // One pending transfer means that the reader has dealt with the 9 and waits again. The close
    // below therefore meets both a queued report and a transfer in flight.
    ASSERT_TRUE(waitUntil([&] { return fake.pendingInTransfers() == 1; }));
    device.close_Device();  // would never return if the pending transfer were not cancelled
    EXPECT_EQ(fake.pendingInTransfers(), 0);
    EXPECT_FALSE(fake.interfaceClaimed());
    char report[64];
    // The 9 was never read, yet it is gone: closing empties the queue.
    EXPECT_EQ(device.read_Device(report, sizeof report, 1), 0);
    const std::string log = m_log.text();
    const size_t stopped = log.find("USBBRIDGE: readThreadLoop has stopped. No IN transactions will be processed.");
    // This line goes on with the handle's value, which differs from run to run, so the test
    // searches the text for its beginning; contains() would need the whole line.
    const size_t released = log.find("USBBRIDGE: close_Device: About to release interface and close for handle");
    ASSERT_NE(stopped, std::string::npos);
    ASSERT_NE(released, std::string::npos);
    // The reader must have ended before the interface is released, or its transfer would still be
    // using a handle that is being closed.
    EXPECT_LT(stopped, released);
}

TEST_F(UsbDeviceTest, UnplugEndsTheReaderAndLeavesTheDeviceOpen)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    // The reader has to be inside a transfer when the device vanishes, so that the error reported
    // is the one that this transfer ends with.
    ASSERT_TRUE(waitUntil([&] { return fake.pendingInTransfers() == 1; }));
    m_testbed.unplug(fake);
    ASSERT_TRUE(waitUntil([&] {
        return m_log.contains("USBBRIDGE: readThreadLoop has stopped. No IN transactions will be processed.");
    }));
    EXPECT_TRUE(m_log.contains(
        "USBBRIDGE: libusb_interrupt_transfer failed. Bytes written (0). Error Code (LIBUSB_ERROR_NO_DEVICE)"));
    // Losing the device ends the reader but not the open state: the handle stays until
    // close_Device(), and writes fail in the meantime.
    EXPECT_TRUE(device.isOpen());
    char report[64] = {};
    EXPECT_EQ(device.write_Device(report, 64, 200), 0);
    device.close_Device();
    EXPECT_FALSE(device.isOpen());
}

TEST_F(UsbDeviceTest, StallEndsTheReader)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    fake.stallInterruptIn();
    // The loop treats a stall as final: it logs LIBUSB_ERROR_PIPE and ends, so no further reports
    // arrive on this open device.
    ASSERT_TRUE(waitUntil([&] {
        return m_log.contains("USBBRIDGE: readThreadLoop has stopped. No IN transactions will be processed.");
    }));
    EXPECT_TRUE(m_log.contains(
        "USBBRIDGE: libusb_interrupt_transfer failed. Bytes written (0). Error Code (LIBUSB_ERROR_PIPE)"));
}

// For one vendor and product, the OUT endpoint that a write must use and the number of bytes that
// must reach it.
struct EndpointCase
{
    uint16_t vendor;
    uint16_t product;
    uint8_t endpoint;
    size_t length;
};

class WriteEndpoint : public UsbDeviceTest, public testing::WithParamInterface<EndpointCase>
{
};

TEST_P(WriteEndpoint, GoesToTheRightEndpointWithTheOutputLength)
{
    const EndpointCase& c = GetParam();
    FakeUsbDevice& fake = add(Devices::tablet(c.vendor, c.product));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    // Ten bytes that are not zero, then zeros. The last byte sent therefore tells the lengths
    // apart: index 8 of a 9-byte write holds 0x0D, index 63 of a full one holds 0.
    const char report[64] = {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    // The result is 1 for success, not the number of bytes; that number appears only in the log.
    EXPECT_EQ(device.write_Device(report, 64, 200), 1);
    const auto sent = fake.outTransfers();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].endpoint, c.endpoint);
    ASSERT_EQ(sent[0].data.size(), c.length);
    EXPECT_EQ(sent[0].data[0], 0x05);
    EXPECT_EQ(sent[0].data[c.length - 1], c.length == 9 ? 0x0D : 0);
    char message[80];
    std::snprintf(message, sizeof message, "USBBRIDGE: write_Device Succeeded.  Bytes written (%zu).", c.length);
    EXPECT_TRUE(m_log.contains(message));
}

// Both ids matter. Within vendor 078C, products 0700 to 0702 use endpoint 2 and 0703 uses endpoint
// 1, while product 0701 of vendor 10C4 uses endpoint 1. Product 040A of 10C4 gets only 9 of the 64
// bytes passed in.
INSTANTIATE_TEST_SUITE_P(Devices, WriteEndpoint,
                         testing::Values(EndpointCase{0x078C, 0x0700, 0x02, 64}, EndpointCase{0x078C, 0x0701, 0x02, 64},
                                         EndpointCase{0x078C, 0x0702, 0x02, 64}, EndpointCase{0x078C, 0x0703, 0x01, 64},
                                         EndpointCase{0x10C4, 0x0701, 0x01, 64},
                                         EndpointCase{0x10C4, 0x040A, 0x01, 9}));

TEST_F(UsbDeviceTest, AWriteTheDeviceTookOnlyPartOfFails)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    // The device takes 10 of 64 bytes. The transfer itself reports no error, hence the empty code
    // in the log line, so it is the byte count that makes the write fail.
    fake.acceptInterruptOutBytes(10);
    const char report[64] = {0x05};
    EXPECT_EQ(device.write_Device(report, 64, 200), 0);
    EXPECT_EQ(fake.outTransfers().size(), 1u);
    EXPECT_TRUE(m_log.contains("USBBRIDGE: write_Device failed.  Bytes written (10). Error Code ()."));
    EXPECT_FALSE(m_log.contains("write_Device Succeeded"));
}

TEST_F(UsbDeviceTest, WriteLongerThanTheInputReportIsRefusedSilently)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    // The limit is the input report length of 64, so 65 is the shortest write to be refused.
    const char report[65] = {};
    EXPECT_EQ(device.write_Device(report, 65, 200), 0);
    EXPECT_TRUE(fake.outTransfers().empty());
    // Part of a line is enough here, so the raw text is searched; contains() would miss a line
    // with more around the name.
    EXPECT_EQ(m_log.text().find("write_Device"), std::string::npos);
}

TEST_F(UsbDeviceTest, WritesOnAClosedDeviceFail)
{
    USBDevice device;
    EXPECT_EQ(device.write_Device(nullptr, 0, 200), 0);
    EXPECT_EQ(device.writeToControlTransfer(nullptr, 0), 0);
    // Comparing the whole log also fixes the order and rules out extra lines. The control transfer
    // logs its size before it looks at the handle; the plain write logs only the failure.
    EXPECT_EQ(m_log.text(),
              "USBBRIDGE: write_Device failed.  m_usb_handle was NULL.\n"
              "USBBRIDGE: Getting ready to perform a control transfer. Size: (0)\n"
              "USBBRIDGE: Control Transfer Failed.  m_usb_handle was NULL.\n");
}

TEST_F(UsbDeviceTest, ControlTransferSendsAnOutputReport)
{
    FakeUsbDevice& fake = add(Devices::tablet(0x078C, 0x0700));
    USBDevice device;
    ASSERT_TRUE(device.open_Device(id()));
    const char report[64] = {0x11, 0x22};
    EXPECT_EQ(device.writeToControlTransfer(report, 64), 1);
    // Unlike an interrupt write, a control transfer succeeds with 5 of 64 bytes taken; only the
    // one with 0 bytes taken fails.
    fake.acceptControlBytes(5);
    EXPECT_EQ(device.writeToControlTransfer(report, 64), 1);  // taken in part still counts
    fake.acceptControlBytes(0);
    EXPECT_EQ(device.writeToControlTransfer(report, 64), 0);
    EXPECT_TRUE(m_log.contains("USBBRIDGE: Control Transfer Succeeded.  Bytes written (64)."));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: Control Transfer Succeeded.  Bytes written (5)."));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: Control Transfer Failed."));
    std::vector<FakeUsbDevice::ControlRequest> sent;
    for (const auto& request : fake.controlRequests()) {
        // Request 0x09 of type 0x21 is HID's SET_REPORT, and the high byte 2 of the value means an
        // output report, here with id 0. The filter leaves out whatever other requests the open
        // made.
        if (request.requestType == 0x21 && request.request == 0x09 && request.value == 0x0200)
            sent.push_back(request);
    }
    // The failed transfer counts too, since the device did receive its request.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].index, 0);
    EXPECT_EQ(sent[0].length, 64);
    EXPECT_EQ(sent[0].data[0], 0x11);
    EXPECT_EQ(sent[0].data[1], 0x22);
}

// Fixture with a DFU device already open. m_device is still open when TearDown() stops the session
// and closes only in its destructor, which works because an open device keeps the context. As a
// member of the derived class it is destroyed before the testbed in the base.
class DfuTest : public UsbDeviceTest
{
protected:
    void SetUp() override
    {
        UsbDeviceTest::SetUp();
        m_fake = &add(Devices::dfuDevice(kMakerProductWord));
        ASSERT_TRUE(m_device.open_Device(id()));
    }
    // Clears the direction bit before comparing, so 0x21 (to the device) and 0xA1 (from it) both
    // pass: 0xA1 & 0x7F = 0x21. HID's class requests have the same type and would be counted as
    // well, so these tests send no output reports.
    std::vector<FakeUsbDevice::ControlRequest> dfuRequests() const
    {
        std::vector<FakeUsbDevice::ControlRequest> result;
        for (const auto& request : m_fake->controlRequests()) {
            if ((request.requestType & 0x7F) == 0x21)
                result.push_back(request);
        }
        return result;
    }

    FakeUsbDevice* m_fake = nullptr;
    USBDevice m_device;
};

TEST_F(DfuTest, RequestsGoOutAsTheStandardSays)
{
    char status[6] = {};
    char state[1] = {};
    EXPECT_EQ(m_device.dfuDetach(), 1);
    const char block[4] = {1, 2, 3, 4};
    // 0x10005 & 0xFFFF is 5, the value checked in requests[1] below.
    EXPECT_EQ(m_device.dfuDownload(0x10005, block, 4), 1);  // the block number keeps its low 16 bits
    // The two calls that fetch data return the number of bytes received, 6 and 1, where the others
    // return 1 for success.
    EXPECT_EQ(m_device.dfuGetStatus(status), 6);
    EXPECT_EQ(status[4], 5);  // dfuDNLOAD-IDLE
    EXPECT_EQ(m_device.dfuGetState(state), 1);
    EXPECT_EQ(state[0], 5);
    // An empty block is how the DFU standard marks the end of a download, so a null pointer with
    // length 0 must be sent and not refused.
    EXPECT_EQ(m_device.dfuDownload(6, nullptr, 0), 1);
    EXPECT_EQ(m_device.dfuClearStatus(), 1);
    EXPECT_EQ(m_device.dfuAbort(), 1);

    const auto requests = dfuRequests();
    ASSERT_EQ(requests.size(), 7u);
    // Request type, request number and length, one row for each call above in the same order.
    const uint8_t expected[7][3] = {{0x21, 0, 0}, {0x21, 1, 4}, {0xA1, 3, 6}, {0xA1, 5, 1},
                                    {0x21, 1, 0}, {0x21, 4, 0}, {0x21, 6, 0}};
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].requestType, expected[i][0]) << i;
        EXPECT_EQ(requests[i].request, expected[i][1]) << i;
        EXPECT_EQ(requests[i].length, expected[i][2]) << i;
        EXPECT_EQ(requests[i].index, 0) << i;
    }
    EXPECT_EQ(requests[1].value, 5);
    EXPECT_EQ(requests[1].data, Bytes({1, 2, 3, 4}));
    EXPECT_EQ(requests[4].value, 6);
    for (const char* line :
         {"USBBRIDGE: DFU Detach Succeeded.", "USBBRIDGE: DFU Download Succeeded.  Bytes written (4)",
          "USBBRIDGE: DFU GetStatus Succeeded.  Bytes received (6)",
          "USBBRIDGE: DFU GetState Succeeded.  Bytes received (1)",
          "USBBRIDGE: DFU Download Succeeded.  Bytes written (0)", "USBBRIDGE: DFU ClearStatus Succeeded.",
          "USBBRIDGE: DFU Abort Succeeded."})
        EXPECT_TRUE(m_log.contains(line)) << line;
}

TEST_F(DfuTest, StalledRequestsFail)
{
    // Request 2, the standard's upload, is left out because no call below sends it.
    for (uint8_t request : {0, 1, 3, 4, 5, 6})
        m_fake->stallClassRequest(request);
    // The nines show whether a failed call writes to the caller's buffer; they must still be there
    // afterwards.
    char status[6] = {9, 9, 9, 9, 9, 9};
    char state[1] = {9};
    const char block[2] = {1, 2};
    EXPECT_EQ(m_device.dfuDetach(), 0);
    EXPECT_EQ(m_device.dfuDownload(0, block, 2), 0);
    EXPECT_EQ(m_device.dfuGetStatus(status), 0);
    EXPECT_EQ(status[0], 9);
    EXPECT_EQ(m_device.dfuClearStatus(), 0);
    EXPECT_EQ(m_device.dfuGetState(state), 0);
    EXPECT_EQ(state[0], 9);
    EXPECT_EQ(m_device.dfuAbort(), 0);
    for (const char* line :
         {"USBBRIDGE: DFU Detach Failed.", "USBBRIDGE: DFU Download Failed.", "USBBRIDGE: DFU GetStatus Failed.",
          "USBBRIDGE: DFU ClearStatus Failed.", "USBBRIDGE: DFU GetState Failed.", "USBBRIDGE: DFU Abort Failed."})
        EXPECT_TRUE(m_log.contains(line)) << line;
}

TEST_F(DfuTest, ShortStatusFails)
{
    // One byte short of the full 6. The call must neither report 5 nor copy the part it got, so
    // all six nines stay.
    m_fake->shortenDfuStatus(5);
    char status[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(m_device.dfuGetStatus(status), 0);
    EXPECT_EQ(Bytes(status, status + 6), Bytes(6, 9));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: DFU GetStatus Failed."));
}

TEST_F(DfuTest, BlockLongerThanOneRequestIsRefused)
{
    // A control request's length field has 16 bits, at most 65535. Cut to that size, 70000 would
    // become 4464, so the call has to fail before anything is sent, which the empty request list
    // confirms.
    const std::vector<char> block(70000, 1);
    EXPECT_EQ(m_device.dfuDownload(0, block.data(), 70000), 0);
    EXPECT_TRUE(m_log.contains("USBBRIDGE: DFU Download Failed."));
    EXPECT_TRUE(dfuRequests().empty());
    EXPECT_EQ(m_device.dfuDownload(0, block.data(), -5), 1);  // a negative length sends an empty block
    ASSERT_EQ(dfuRequests().size(), 1u);
    EXPECT_EQ(dfuRequests()[0].length, 0);
}

// Needs neither testbed nor session: a device that was never opened has no handle, and each call
// logs exactly one line saying so.
TEST(DfuClosed, RequestsOnAClosedDeviceFail)
{
    LogCapture log;
    USBDevice device;
    char out[6];
    EXPECT_EQ(device.dfuDetach(), 0);
    EXPECT_EQ(device.dfuDownload(0, nullptr, 0), 0);
    EXPECT_EQ(device.dfuGetStatus(out), 0);
    EXPECT_EQ(device.dfuClearStatus(), 0);
    EXPECT_EQ(device.dfuGetState(out), 0);
    EXPECT_EQ(device.dfuAbort(), 0);
    EXPECT_EQ(log.text(),
              "USBBRIDGE: DFU Detach Failed. m_usb_handle was NULL.\n"
              "USBBRIDGE: DFU Download Failed. m_usb_handle was NULL.\n"
              "USBBRIDGE: DFU GetStatus Failed. m_usb_handle was NULL.\n"
              "USBBRIDGE: DFU ClearStatus Failed. m_usb_handle was NULL.\n"
              "USBBRIDGE: DFU GetState Failed. m_usb_handle was NULL.\n"
              "USBBRIDGE: DFU Abort Failed. m_usb_handle was NULL.\n");
}

// Discovery, getVid and getPid need no subscription.
class DiscoveryTest : public testing::Test
{
protected:
    // The ids of the supported devices as libusb lists them.
    std::string expectedDiscovery(const std::map<int, FakeUsbDeviceSpec>& byAddress)
    {
        // Uses a libusb context of its own, so the expected text follows the order in which libusb
        // lists the devices, which need not be the order in which they were added.
        libusb_context* context = nullptr;
        libusb_init(&context);
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        std::string result;
        for (ssize_t i = 0; i < count; ++i) {
            // The address is enough as a key because the tests add their devices on bus 1 only.
            // Addresses outside the map are skipped, as is vendor 0x1234, the unsupported one.
            const auto spec = byAddress.find(libusb_get_device_address(list[i]));
            if (spec == byAddress.end() || spec->second.vendorId == 0x1234)
                continue;
            result += (result.empty() ? "" : "|") + idOf(1, spec->first, spec->second);
        }
        // The 1 also drops the reference held on each listed device, which must happen before the
        // context ends.
        libusb_free_device_list(list, 1);
        libusb_exit(context);
        return result;
    }

    UsbTestbed m_testbed;
    LogCapture m_log;
};

TEST_F(DiscoveryTest, NothingAttachedGivesTheEmptyText)
{
    EXPECT_EQ(discoverUSBInputDevices(), "");
    // The line is logged even with nothing found, and then ends in the blank after the colon.
    EXPECT_TRUE(m_log.contains("USBBRIDGE: Found: "));
}

TEST_F(DiscoveryTest, ListsSupportedDevicesInEnumerationOrder)
{
    // The middle device has an unsupported vendor: it must be logged as seen but stay out of the
    // result.
    const std::map<int, FakeUsbDeviceSpec> devices = {
        {4, Devices::tablet(0x172F, 0x0031)}, {5, Devices::unsupported()}, {7, Devices::dfuDevice("x")}};
    for (const auto& [address, spec] : devices)
        m_testbed.addDevice(spec, 1, address);
    const std::string found = discoverUSBInputDevices();
    EXPECT_EQ(found, expectedDiscovery(devices));
    // The product id appears sign-extended in the text, while getPid() below returns the plain
    // 0xDF11.
    EXPECT_NE(found.find("001/007-0483-ffffdf11-00-00"), std::string::npos);
    EXPECT_NE(found.find("001/004-172f-0031-00-00"), std::string::npos);
    EXPECT_EQ(found.find("001/005"), std::string::npos);
    EXPECT_TRUE(m_log.contains("USBBRIDGE: Found VID: 1234"));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: Found: " + found));

    // The bus and address are picked out of surrounding words, and the vendor is not filtered:
    // discovery leaves this device out, yet its id can be asked for. An address where nothing is
    // attached gives 0.
    EXPECT_EQ(getVid("bus 001/005 here"), 0x1234);
    EXPECT_EQ(getPid("001/007"), 0xDF11);
    EXPECT_EQ(getVid("001/009"), 0);
    EXPECT_TRUE(m_log.contains("USBBRIDGE: getVid() Looking For : bus 001/005 here"));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: getVid() Found : 001/005"));
    EXPECT_TRUE(m_log.contains("USBBRIDGE: getPid() Found : 001/007"));
}

TEST_F(DiscoveryTest, TheWholeDiscoveryTextOpensTheFirstDevice)
{
    const std::map<int, FakeUsbDeviceSpec> devices = {{3, Devices::tablet(0x10C4, 0x0001)},
                                                      {6, Devices::tablet(0x078C, 0x0700)}};
    for (const auto& [address, spec] : devices)
        m_testbed.addDevice(spec, 1, address);
    const std::string found = discoverUSBInputDevices();
    ASSERT_NE(found.find('|'), std::string::npos);
    // Either device may be listed first, so the expected vendor is read off the text: one that
    // starts with "001/003" means the 10C4 device.
    const uint16_t firstVendor = found.rfind("001/003", 0) == 0 ? 0x10C4 : 0x078C;
    ASSERT_TRUE(UsbSession::start());
    {
        // The inner block closes the device before the session stops.
        USBDevice device;
        ASSERT_TRUE(device.open_Device(found));
        EXPECT_EQ(device.getVID(), firstVendor);
    }
    UsbSession::stop();
}

}  // namespace
