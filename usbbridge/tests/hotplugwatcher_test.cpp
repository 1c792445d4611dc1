// The hot-plug thread against umockdev's udev events.
#include "hotplugwatcher.h"
#include "logcapture.h"
#include "testdeadline.h"
#include "usbtestbed.h"

#include <gtest/gtest.h>
#include <libudev.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition)
{
    return waitUntilDeadline(condition);
}

TEST(HotPlugWatcher, ReportsDevicesOfInterestAndStopsPromptly)
{
    UsbTestbed testbed;
    LogCapture log;
    udev* context = udev_new();
    std::atomic<int> calls{0};
    HotPlugWatcher watcher;
    watcher.start(context, [&] { ++calls; });
    watcher.start(context, [&] { calls += 100; });  // already running: ignored

    testbed.addDevice(Devices::tablet(0x172F, 0x0031), 1, 2);
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    FakeUsbDevice& other = testbed.addDevice(Devices::unsupported(), 1, 3);
    // The unsupported device and both interfaces are seen but not reported.
    ASSERT_TRUE(waitFor([&] { return log.contains("   VID: 4660"); }));
    testbed.unplug(other);
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    ASSERT_TRUE(waitFor([&] { return log.contains("   Action: remove"); }));
    EXPECT_TRUE(log.contains("   Devtype: usb_interface"));
    EXPECT_TRUE(log.contains("   VID: 5935"));

    watcher.stop();  // wakes the thread, which waits for events without end
    EXPECT_FALSE(watcher.isRunning());
    testbed.addDevice(Devices::tablet(0x0403, 0x6001), 1, 4);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(calls, 2);
    udev_unref(context);
}

// The threads of this process, as the kernel counts them.
int threadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

TEST(HotPlugWatcher, WithoutUdevOnlyWaitsForItsStop)
{
    UsbTestbed testbed;
    std::atomic<int> calls{0};
    HotPlugWatcher watcher;
    watcher.start(nullptr, [&] { ++calls; });
    testbed.addDevice(Devices::tablet(0x172F, 0x0031), 1, 2);
    std::this_thread::sleep_for(200ms);
    const int whileWatching = threadCount();
    watcher.stop();  // a stop it never hears hangs here
    // Its thread was still there to be stopped: it had not ended on its own.
    // The kernel counts a joined thread a little longer, so wait for the count.
    EXPECT_TRUE(waitFor([&] { return threadCount() == whileWatching - 1; }))
        << threadCount() << " of " << whileWatching;
    EXPECT_FALSE(watcher.isRunning());
    EXPECT_EQ(calls, 0);
}

}  // namespace
