// Every entry point from a real JVM without any device: failure values and
// log lines, and a JVM that stays free of JNI complaints.
#include "javatest.h"
#include "usbtestbed.h"

#include <gtest/gtest.h>

namespace {

// Starts the JVM at the first call to java() and leaves subscribing to each test, since some of
// them check what happens before or without a subscription.
class JavaEntryPoints : public JavaTest
{
protected:
    JavaHarness& java() { return m_java ? *m_java : startJava(); }

    // Stays empty unless a test adds a device, which the checks for an empty discovery rely on.
    UsbTestbed m_testbed;
};

TEST_F(JavaEntryPoints, AbsentHandlesGiveFailureValuesAndTheirLine)
{
    // The subscription owns the log connection, so it has to come first for the lines below to
    // reach the harness.
    ASSERT_EQ(java().call("subscribe"), "ok");
    // The screen-size thread's one line comes at its own time; the lines
    // compared below must not meet it.
    ASSERT_TRUE(java().waitForLog("Could not open display.", 1));
    // 0, a made-up value, a value with its top bit set and a destroyed device.
    const std::string destroyed = java().call("create");
    ASSERT_EQ(java().call("destroy " + destroyed), "ok");
    const long long destroyedHandle = std::stoll(destroyed);
    // The second value is what the log shows: the low 32 bits of the handle, read as a signed
    // number. For -4294967000 that is 296, as 4294967296 - 4294967000 = 296.
    const std::pair<std::string, int> handles[] = {{"0", 0},
                                                   {"12345", 12345},
                                                   {"-4294967000", int(int32_t(uint32_t(-4294967000LL)))},
                                                   {destroyed, int(int32_t(uint32_t(destroyedHandle)))}};
    // These calls share one log line whatever their name, while the DFU calls below put their own
    // name into it. A destroy has no result to fail with, so only the line tells that nothing was
    // found.
    const std::pair<const char*, const char*> calls[] = {
        {"destroy", "ok"},  {"connect", "0"}, {"vid", "0"},           {"pid", "0"},          {"xMax", "0"},
        {"maxX", "0"},      {"maxY", "0"},    {"serial", "<null>"},   {"product", "<null>"}, {"firmware", "<null>"},
        {"read", "<null>"}, {"write", "0"},   {"writeFirmware", "0"}, {"control", "0"}};
    const std::pair<const char*, const char*> dfuCalls[] = {{"dfuDetach", "0"},      {"dfuDownload", "0"},
                                                            {"dfuStatus", "<null>"}, {"dfuClear", "0"},
                                                            {"dfuState", "<null>"},  {"dfuAbort", "0"}};
    // Commands without an entry take the handle alone.
    const std::map<std::string, std::string> arguments = {{"connect", " 001/002"},
                                                          {"write", " 0102"},
                                                          {"writeFirmware", " 0102"},
                                                          {"control", " 0102"},
                                                          {"dfuDownload", " 0 0102 2"}};
    // The log names the Java method, which can differ from the harness command: dfuStatus is
    // logged as dfuGetStatus.
    const std::map<std::string, std::string> entryNames = {
        {"dfuDetach", "dfuDetach"},     {"dfuDownload", "dfuDownload"}, {"dfuStatus", "dfuGetStatus"},
        {"dfuClear", "dfuClearStatus"}, {"dfuState", "dfuGetState"},    {"dfuAbort", "dfuAbort"}};
    // Calls `command` on `handle` and expects `failure`; the length of the log before the call.
    const auto callFailing = [&](const std::string& command, const std::string& handle, const char* failure) {
        const auto extra = arguments.find(command);
        // Measured before the call, so that the text after this point belongs to this call. That
        // holds only if the lines of the call before have already arrived.
        const size_t before = java().logLines().size();
        EXPECT_EQ(java().call(command + " " + handle + (extra != arguments.end() ? extra->second : "")), failure)
            << command << " " << handle;
        return before;
    };
    for (const auto& [handle, logged] : handles) {
        const std::string line =
            "USBBRIDGE: USBDevice* doesn't exist for nativeInstanceHandle " + std::to_string(logged);
        for (const auto& [command, failure] : calls) {
            const size_t before = callFailing(command, handle, failure);
            // Asks for the whole line with its newline, so that it is in before the next round
            // measures the log. The exact comparison also shows that no other line came ahead of
            // it.
            EXPECT_EQ(java().logSince(before, line.size() + 1), line + "\n") << command << " " << handle;
        }
        for (const auto& [command, failure] : dfuCalls) {
            const size_t before = callFailing(command, handle, failure);
            std::string expected = "USBBRIDGE: Java_tavisto_dm_connections_usb_NativeUSB_" + entryNames.at(command)
                                   + ".  USBDevice* doesn't exist for nativeInstanceHandle " + std::to_string(logged)
                                   + "\n";
            // This entry point logs its name before it looks for the device, so two lines are
            // expected, in this order.
            if (std::string(command) == "dfuStatus")
                expected = "USBBRIDGE: Java_tavisto_dm_connections_usb_NativeUSB_dfuGetStatus.\n" + expected;
            EXPECT_EQ(java().logSince(before, expected.size()), expected) << command << " " << handle;
        }
    }
    ASSERT_EQ(java().call("unsubscribe"), "ok");
}

// Here the handle is known but no device was ever opened, so the answers come from the object
// itself and the failure lines speak of m_usb_handle instead of a missing device.
TEST_F(JavaEntryPoints, NeverOpenedDeviceAnswersItsDefaults)
{
    ASSERT_EQ(java().call("subscribe"), "ok");
    const std::string handle = java().call("create");
    ASSERT_NE(handle, "");
    EXPECT_EQ(java().call("vid " + handle), "0");
    EXPECT_EQ(java().call("maxX " + handle), "0");
    // An object without a device answers with an empty string, where an unknown handle gives null.
    EXPECT_EQ(java().call("product " + handle), "\"\"");
    EXPECT_EQ(java().call("read " + handle), "<null>");
    EXPECT_EQ(java().call("write " + handle + " 0102"), "0");
    EXPECT_EQ(java().call("control " + handle + " 0102"), "0");
    EXPECT_EQ(java().call("dfuDetach " + handle), "0");
    EXPECT_EQ(java().call("dfuStatus " + handle), "<null>");
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: write_Device failed.  m_usb_handle was NULL."));
    // The size is the report length, not the length of Java's array. Before an open it is 0,
    // although two bytes were passed.
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: Getting ready to perform a control transfer. Size: (0)"));
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: Control Transfer Failed.  m_usb_handle was NULL."));
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: DFU Detach Failed. m_usb_handle was NULL."));
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: DFU GetStatus Failed. m_usb_handle was NULL."));
    // Null Java strings and arrays are refused, not read.
    EXPECT_EQ(java().call("connect " + handle + " <null>"), "0");
    EXPECT_EQ(java().call("write " + handle + " <null>"), "0");
    EXPECT_EQ(java().call("dfuDownload " + handle + " 0 <null> 4"), "0");
    EXPECT_EQ(java().call("vidDirect <null>"), "0");
    EXPECT_EQ(java().call("pidDirect <null>"), "0");
    // Nothing plugged in: no device anywhere.
    EXPECT_EQ(java().call("discover"), "\"\"");
    EXPECT_EQ(java().call("vidDirect 001/002"), "0");
    EXPECT_EQ(java().call("connect " + handle + " 001/002-172f-0031-00-00"), "0");
    EXPECT_EQ(java().call("destroy " + handle), "ok");
    EXPECT_EQ(java().call("vid " + handle), "0");
    EXPECT_EQ(java().call("unsubscribe"), "ok");
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: Native Java unsubscribeUSBChangeEvents()"));
}

TEST_F(JavaEntryPoints, SubscriptionLogsAndWorksWithoutDisplay)
{
    ASSERT_EQ(java().call("subscribe"), "ok");
    ASSERT_EQ(java().call("subscribe"), "ok");  // no-op
    // A missing display ends up as a log line only; both subscribe calls have already answered ok.
    EXPECT_TRUE(java().waitForLog("Could not open display."));
    // Only the start of each line is compared, as the pointer values after it change from run to
    // run.
    for (const char* start : {"USBBRIDGE: Native Java subscribeUSBChangeEvents() JavaVM* = ",
                              "USBBRIDGE: Native Java subscribeUSBChangeEvents() JNIEnv = ",
                              "USBBRIDGE: Native Java subscribeUSBChangeEvents() jclass = ",
                              "USBBRIDGE: Native Java subscribeUSBChangeEvents() jmethodID = "}) {
        const std::string log = java().logLines();
        const size_t at = log.find(start);
        ASSERT_NE(at, std::string::npos) << start;
        // The search goes on one character past the first hit, so a line repeated by the second
        // subscribe would be found.
        EXPECT_EQ(log.find(start, at + 1), std::string::npos) << "logged twice: " << start;
    }
    EXPECT_EQ(java().call("unsubscribe"), "ok");
    EXPECT_TRUE(java().waitForLog("USBBRIDGE: Native Java unsubscribeUSBChangeEvents()"));
    // The log is closed now: the second line goes to the system log only.
    EXPECT_EQ(java().call("unsubscribe"), "ok");
}

TEST_F(JavaEntryPoints, OpenBeforeSubscriptionFailsCleanly)
{
    FakeUsbDeviceSpec spec = Devices::tablet(0x172F, 0x0031);
    m_testbed.addDevice(spec, 1, 2);
    const std::string handle = java().call("create");
    // Discovery works without a subscription, but connect needs the libusb context that belongs to
    // it. The same device is therefore listed here and refused on the next line.
    EXPECT_EQ(java().call("discover"), "\"001/002-172f-0031-00-00\"");
    EXPECT_EQ(java().call("connect " + handle + " 001/002-172f-0031-00-00"), "0");
    ASSERT_EQ(java().call("subscribe"), "ok");
    ASSERT_EQ(java().call("unsubscribe"), "ok");
    // Unsubscribing gives the context up again, so an earlier subscription does not help a later
    // connect.
    EXPECT_EQ(java().call("connect " + handle + " 001/002-172f-0031-00-00"), "0");
    EXPECT_EQ(java().call("destroy " + handle), "ok");
}

}  // namespace
