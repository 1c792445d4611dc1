/*
 * Puts one kit under load for kSoakTime: one thread plugs and unplugs two frames, one sends
 * reports from four, and three issue commands to whatever is listed. SoakCounters gathers the
 * callbacks, with atomics for the plain counts and a mutex for the state per device path.
 * Afterwards the load threads are joined first, then the kit is shut down and the frames are
 * removed. Only then are the thread count and the counters compared with what is expected.
 */
#include "kitfixture.h"

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kSoakTime = 30s;

int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        // The directory holds one numeric entry per thread, the caller's included; the test on the
        // first character skips "." and "..". If it cannot be opened, the count is 0.
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Counts callbacks and checks that attach and detach alternate for each node.
struct SoakCounters
{
    std::atomic<long> touches{0};
    std::atomic<long> raws{0};
    std::mutex lock;
    std::map<std::string, bool> attached;
    int outOfOrder = 0;
    long events = 0;

    static void Multitouch(const _PointData*, int, const void* user) { counters(user).touches++; }
    static void RawData(_TsrDeviceData* report, const void* user)
    {
        // Ownership of the report passes to the callback, which needs only the count.
        delete report;
        counters(user).raws++;
    }
    static int Device(_TsrDeviceInfo* device, bool isAttached, const void* user)
    {
        SoakCounters& self = counters(user);
        std::lock_guard<std::mutex> guard(self.lock);
        // A path not seen before starts as false, so its first event is in order only if it is an
        // attach.
        bool& state = self.attached[device->path];
        // An event that repeats the last known state is out of order: attach, detach, detach adds
        // one at the third event.
        self.outOfOrder += state == isAttached ? 1 : 0;
        state = isAttached;
        ++self.events;
        return 0;
    }
    static SoakCounters& counters(const void* user) { return *static_cast<SoakCounters*>(const_cast<void*>(user)); }
};

TEST_F(KitTest, SoakOfPluggingCommandsAndReportsEndsWithEverythingJoinedAndClosed)
{
    std::thread([] {}).join();  // a sanitizer runtime may start a thread of its own with the first one
    const int threadsBefore = threadCount();
    SoakCounters counters;
    add(1, 0x0101);
    add(2, 0x0004, 0x3320);
    add(3, 0x0003, 0x3314);
    add(4, 0x0150);
    std::vector<_TsrDeviceInfo> list(64);
    ASSERT_EQ(kit->InitTouch(list.data(), 0, SoakCounters::Multitouch, SoakCounters::Device, &counters), 4);
    kit->RegisterRawDataCb(SoakCounters::RawData);
    // Devices present at the start count as attached. Without this the first unplug would find
    // false in the map, equal to its own false, and be counted as out of order.
    for (const _TsrDeviceInfo& each : std::vector<_TsrDeviceInfo>(list.begin(), list.begin() + 4))
        counters.attached[each.path] = true;

    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    load.emplace_back([&] {  // plugs and unplugs two of the frames
        for (int round = 0; !stop; ++round) {
            // Rounds alternate between indexes 2 and 3, so frames 0 and 1 stay plugged throughout.
            EmulatedFrame& frame = frames[2 + round % 2];
            frame.unplug();
            // Unplugged pauses run through 200, 350 and 500 ms, plugged ones through 300 and 500
            // ms, so the pairs repeat after six rounds. Those six take about 4.5 s, which gives
            // some 40 rounds in 30 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(200 + 150 * (round % 3)));
            frame.plug();
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + 200 * (round % 2)));
        }
    });
    load.emplace_back([&] {  // a stream of touch reports from every frame
        FrameReport ir = frameReport({0xFB, 0x03, 0x01, 0x10, 0x00, 0x20, 0x00});
        ir[37] = 1;
        const FrameReport oi = frameReport({0xFD, 0x00, 0x00, 0x01, 0x10, 0x00, 0x20, 0x00});
        while (!stop) {
            frames[0].sendReport(oi);
            frames[1].sendReport(ir);
            frames[2].sendReport(ir);
            frames[3].sendReport(oi);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::atomic<long> commands{0};
    for (int sender = 0; sender < 3; ++sender) {
        load.emplace_back([&, sender] {  // commands to whatever is listed
            while (!stop) {
                std::vector<_TsrDeviceInfo> current(64);
                current.resize(static_cast<size_t>(
                    kit->InitTouch(current.data(), 0, SoakCounters::Multitouch, SoakCounters::Device, &counters)));
                // The list is a snapshot: a frame may be unplugged before its command goes out.
                // Failed commands are therefore tolerated, and only successes are counted.
                for (_TsrDeviceInfo& device : current) {
                    unsigned char id[16];
                    char model[60];
                    const bool ok = sender == 0   ? kit->GetUniqueID(&device, id)
                                    : sender == 1 ? kit->EnableRawData(&device)
                                                  : kit->GetProductModel(&device, model);
                    commands += ok ? 1 : 0;
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    std::this_thread::sleep_for(kSoakTime);
    // The load threads hold references to locals and use the kit and the frames, so they must be
    // joined before any of these goes away.
    stop = true;
    for (std::thread& thread : load)
        thread.join();

    kit->ExitTouch();
    EXPECT_EQ(kit->GetDeviceCount(), 0);
    // Checked before the kit is destroyed, so it is ExitTouch() that must have closed the
    // descriptors, not the destructor.
    EXPECT_EQ(fakehidraw::openDescriptors(), 0);
    kit.reset();
    frames.clear();
    // A joined thread stays in the kernel's count a little longer.
    EXPECT_TRUE(waitUntilDeadline([&] { return threadCount() == threadsBefore; }))
        << threadCount() << " threads, " << threadsBefore << " before";
    EXPECT_GT(counters.touches, 1000);
    EXPECT_GT(counters.raws, counters.touches);
    EXPECT_GT(commands, 100);
    EXPECT_GT(counters.events, 10);
    EXPECT_EQ(counters.outOfOrder, 0);
}

}  // namespace
