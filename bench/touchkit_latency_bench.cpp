// Report-to-callback latency of the kit on an emulated frame, beside a plain
// blocking read() loop on the same node. Prints p50 and p99 in microseconds.

#include "TessaroInterface.h"
#include "emulatedframe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNode = 1;

// One report at a time: send, wait until it arrived, note how long it took.
class PingPong
{
public:
    // Called on the thread that received the report, while run() waits on another.
    void arrived()
    {
        // Taken before the lock, so that a wait for the mutex does not count as latency.
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> guard(lock);
        received = now;
        done = true;
        changed.notify_all();
    }

    std::vector<double> run(EmulatedFrame& frame, int count)
    {
        std::vector<double> microseconds;
        const FrameReport touch = frameReport({0xFD, 0x00, 0x00, 0x01, 0x10, 0x00, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 1});
        for (int i = 0; i < count; ++i) {
            // Held from before the send until wait_for releases it. A report that arrives at once
            // blocks in arrived() until run() is waiting, so its notice cannot be lost or wiped
            // out by the reset of done.
            std::unique_lock<std::mutex> guard(lock);
            done = false;
            const Clock::time_point sent = Clock::now();
            frame.sendReport(touch);
            // The condition also covers wake-ups without an arrival. After five seconds the whole
            // program ends, since a lost report would make the figures meaningless.
            if (!changed.wait_for(guard, std::chrono::seconds(5), [this] { return done; })) {
                std::fprintf(stderr, "report %d never arrived\n", i);
                std::exit(1);
            }
            microseconds.push_back(std::chrono::duration<double, std::micro>(received - sent).count());
        }
        return microseconds;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    Clock::time_point received;
};

// Takes its own copy because it sorts. The rank is rounded down: with 5000 values p50 is the one
// at index 2499 and p99 the one at 4949.
void printFigures(const char* name, std::vector<double> microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double share) { return microseconds[static_cast<size_t>(share * (microseconds.size() - 1))]; };
    std::printf("%-24s p50 %8.1f us   p99 %8.1f us   (%zu reports)\n", name, at(0.50), at(0.99), microseconds.size());
}

// The user pointer is the PingPong given to InitTouch. It comes back as const, but arrived()
// changes the object, hence the cast.
void onTouch(const _PointData*, int, const void* user)
{
    static_cast<PingPong*>(const_cast<void*>(user))->arrived();
}

}  // namespace

int main(int argc, char* argv[])
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    EmulatedFrame frame(kNode, 0x0101, 0);
    frame.plug();

    // Declared outside the block so that it outlives the kit, whose callback points to it.
    PingPong kitRun;
    {
        // The block ends the kit before the plain loop opens the same node, so the two runs do not
        // overlap.
        TessaroInterface kit;
        _TsrDeviceInfo list[64];
        if (kit.InitTouch(list, 0, onTouch, nullptr, &kitRun) != 1) {
            std::fprintf(stderr, "the emulated frame was not found\n");
            return 1;
        }
        printFigures("libTessaroSDK callback", kitRun.run(frame, count));
        kit.ExitTouch();
    }

    PingPong plainRun;
    const int fd = ::open(frame.path().c_str(), O_RDWR);
    std::thread reader([&] {
        unsigned char buffer[64];
        while (::read(fd, buffer, sizeof buffer) > 0)
            plainRun.arrived();
    });
    printFigures("plain read() loop", plainRun.run(frame, count));
    frame.unplug();  // ends the blocked read
    // The join comes before the close, so the descriptor stays valid while the reader may still be
    // using it.
    reader.join();
    ::close(fd);
    return 0;
}
