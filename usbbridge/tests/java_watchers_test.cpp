// Hot-plug and screen-size events reaching the device manager's static
// callbacks in a real JVM.
#include "javatest.h"
#include "usbtestbed.h"
#include "xvfbserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Asks Java until `command` answers `expected`.
bool eventually(JavaHarness& java, const std::string& command, const std::string& expected)
{
    for (int i = 0; i < 600; ++i) {
        if (java.call(command) == expected)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class JavaWatchers : public JavaTest
{
protected:
    UsbTestbed m_testbed;
};

TEST_F(JavaWatchers, HotPlugCallsJavaForDevicesOfInterest)
{
    JavaHarness& java = startJava("");
    ASSERT_EQ(java.call("subscribe"), "ok");
    ASSERT_EQ(java.call("subscribe"), "ok");  // still one hot-plug thread: one call per event

    m_testbed.addDevice(Devices::tablet(0x172F, 0x0031), 1, 2);
    ASSERT_TRUE(eventually(java, "hotPlugEvents", "1"));
    m_testbed.addDevice(Devices::tablet(0x0403, 0x6001), 1, 3);  // announced, though never discovered
    ASSERT_TRUE(eventually(java, "hotPlugEvents", "2"));
    FakeUsbDevice& unsupported = m_testbed.addDevice(Devices::unsupported(), 1, 4);
    ASSERT_TRUE(java.waitForLog("   VID: 4660"));
    ASSERT_TRUE(java.waitForLog("   Devtype: usb_interface", 3));
    EXPECT_EQ(java.call("hotPlugEvents"), "2");
    EXPECT_EQ(java.call("discover"), "\"001/002-172f-0031-00-00\"");

    // A callback that throws is cleared; the next events still arrive.
    ASSERT_EQ(java.call("throwOnNextHotPlug"), "ok");
    m_testbed.unplug(unsupported);
    ASSERT_TRUE(eventually(java, "hotPlugEvents", "3"));
    // Three devices with their interface, one removal.
    EXPECT_TRUE(java.waitForLog("Got Device", 7));
    EXPECT_EQ(java.countLogged("Got Device"), 7u);
    EXPECT_EQ(java.countLogged("   Action: remove"), 1u);
    const std::string log = java.logLines();
    EXPECT_NE(log.find("USBBRIDGE: Native Java USB_Changed_Thread() Attached JNIEnv = "), std::string::npos);
    EXPECT_NE(log.find("USBBRIDGE: Native Java USB_Changed_Thread() Detached JNIEnv = "), std::string::npos);

    // Nothing after the unsubscription; all again after a new subscription.
    ASSERT_EQ(java.call("unsubscribe"), "ok");
    m_testbed.addDevice(Devices::tablet(0x078C, 0x0700), 1, 5);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(java.call("hotPlugEvents"), "3");
    ASSERT_EQ(java.call("subscribe"), "ok");
    m_testbed.addDevice(Devices::tablet(0x08CA, 0x0010), 1, 6);
    EXPECT_TRUE(eventually(java, "hotPlugEvents", "4"));
    ASSERT_EQ(java.call("unsubscribe"), "ok");
}

TEST_F(JavaWatchers, ScreenSizeChangesCallJavaOncePerNewSize)
{
    XvfbServer x(1920, 1200);  // throws, failing the test, when Xvfb does not start
    JavaHarness& java = startJava(x.display());
    ASSERT_EQ(java.call("subscribe"), "ok");
    // The thread has its window selected once it logged nothing else: give it
    // its first round trip by waiting for a same-size event to pass.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(x.resize(800, 600));
    ASSERT_TRUE(java.waitForLog("New Width,Height 800,600"));
    EXPECT_EQ(java.call("displayEvents"), "1");
    ASSERT_TRUE(x.resize(800, 600));  // the same size: nothing to tell
    ASSERT_TRUE(x.resize(1024, 768));
    ASSERT_TRUE(java.waitForLog("New Width,Height 1024,768"));
    EXPECT_EQ(java.call("displayEvents"), "2");
    EXPECT_EQ(java.countLogged("USBBRIDGE: resize_cb(): called."), 2u);
    EXPECT_TRUE(java.waitForLog("USBBRIDGE: resize_cb(): screen width 1024"));
    EXPECT_TRUE(java.waitForLog("USBBRIDGE: resize_cb(): screen height 768"));
    const std::string log = java.logLines();
    const size_t detached = log.rfind("Native Java sendJNIDisplayReconfigurationEvent() Detached JNIEnv");
    EXPECT_LT(detached, log.find("New Width,Height 1024,768"));

    // A new subscription starts no second screen-size thread.
    ASSERT_EQ(java.call("unsubscribe"), "ok");
    ASSERT_TRUE(x.resize(1280, 1024));  // not subscribed: no call
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(java.call("subscribe"), "ok");
    ASSERT_TRUE(x.resize(1600, 1200));
    ASSERT_TRUE(java.waitForLog("New Width,Height 1600,1200"));
    EXPECT_EQ(java.call("displayEvents"), "3");
    EXPECT_EQ(java.countLogged("New Width,Height 1600,1200"), 1u);

    // Losing the X server ends the thread, not the JVM.
    x.stop();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(java.call("displayEvents"), "3") << java.standardError();
    EXPECT_EQ(java.call("discover"), "\"\"");
    ASSERT_EQ(java.call("unsubscribe"), "ok");
}

}  // namespace
