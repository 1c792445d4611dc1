#pragma once

#include "wakeup.h"

#include <atomic>
#include <functional>
#include <thread>

struct udev;
struct udev_monitor;

// The hot-plug thread: watches udev's USB events and hands those of interest
// to a callback, on its own thread.
class HotPlugWatcher
{
public:
    ~HotPlugWatcher();

    // Starts the thread unless it runs; a null udev gives a thread that waits
    // only for its stop.
    void start(udev* context, std::function<void()> onEventOfInterest);
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

private:
    void run(udev_monitor* mon);

    std::thread m_thread;
    Wakeup m_wakeup;
    std::atomic<bool> m_stopping{false};
    std::function<void()> m_onEvent;
};
