// Hot-plug and screen-size events reaching the device manager's static
// callbacks in a real JVM.
#include "javatest.h"
#include "usbtestbed.h"
#include "xvfbserver.h"

#include "testdeadline.h"

#include <X11/Xlib.h>
#include <dirent.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Asks Java until `command` answers `expected`.
bool eventually(JavaHarness& java, const std::string& command, const std::string& expected)
{
    return waitUntilDeadline([&] { return java.call(command) == expected; });
}

// Waits until a client of the display (in these tests only the library's
// screen-size thread) has asked for the root window's size changes. One
// connection of our own asks: a new connection per look would crowd the
// server's client slots, which the library's own connection needs.
bool someoneComesToWatchTheScreenSize(const std::string& display)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    const bool watched = waitUntilDeadline([connection] {
        XWindowAttributes root;
        return XGetWindowAttributes(connection, DefaultRootWindow(connection), &root)
               && (root.all_event_masks & StructureNotifyMask);
    });
    XCloseDisplay(connection);
    return watched;
}

// The JVM's threads named "java": its launcher's and the native threads the
// library starts, which take their starter's name (the JVM names its own).
size_t threadsNamedJava(pid_t jvm)
{
    const std::string tasks = "/proc/" + std::to_string(jvm) + "/task";
    size_t count = 0;
    if (DIR* directory = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "java")
                ++count;
        }
        closedir(directory);
    }
    return count;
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
    // The device added meanwhile (vendor 1932) would have been logged before
    // the one added after it (vendor 2250).
    ASSERT_EQ(java.call("unsubscribe"), "ok");
    m_testbed.addDevice(Devices::tablet(0x078C, 0x0700), 1, 5);
    ASSERT_EQ(java.call("subscribe"), "ok");
    m_testbed.addDevice(Devices::tablet(0x08CA, 0x0010), 1, 6);
    ASSERT_TRUE(java.waitForLog("   VID: 2250"));
    EXPECT_TRUE(eventually(java, "hotPlugEvents", "4"));
    EXPECT_EQ(java.countLogged("   VID: 1932"), 0u);
    ASSERT_EQ(java.call("unsubscribe"), "ok");
}

TEST_F(JavaWatchers, ScreenSizeChangesCallJavaOncePerNewSize)
{
    XvfbServer x(1920, 1200);  // throws, failing the test, when Xvfb does not start
    JavaHarness& java = startJava(x.display());
    ASSERT_EQ(java.call("subscribe"), "ok");
    // A size change before the thread has selected the root window's events
    // would pass unseen.
    ASSERT_TRUE(someoneComesToWatchTheScreenSize(x.display()));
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
    ASSERT_EQ(java.call("subscribe"), "ok");
    ASSERT_TRUE(x.resize(1600, 1200));
    ASSERT_TRUE(java.waitForLog("New Width,Height 1600,1200"));
    // The thread logs (and so is seen) only while subscribed: a 1280 line
    // means it came to that change only after the new subscription, which
    // then rightly called Java; unseen, it came while none was.
    const bool lateForTheUnsubscription = java.logged("New Width,Height 1280,1024");
    const std::string eventsSoFar = lateForTheUnsubscription ? "4" : "3";
    EXPECT_EQ(java.call("displayEvents"), eventsSoFar);
    EXPECT_EQ(java.countLogged("New Width,Height 1600,1200"), 1u);

    // Losing the X server ends the thread, not the JVM.
    const size_t withTheScreenThread = threadsNamedJava(java.pid());
    x.stop();
    ASSERT_TRUE(waitUntilDeadline([&] { return threadsNamedJava(java.pid()) < withTheScreenThread; }));
    EXPECT_EQ(java.call("displayEvents"), eventsSoFar) << java.standardError();
    EXPECT_EQ(java.call("discover"), "\"\"");
    ASSERT_EQ(java.call("unsubscribe"), "ok");
}

}  // namespace
