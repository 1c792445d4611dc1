#pragma once

#include "wakeup.h"

#include <atomic>
#include <functional>
#include <thread>

// The screen-size thread: follows the root window of the default X display
// and reports every change of its size. Started once; it runs until the
// library is unloaded, the display cannot be opened or the X server goes.
class ScreenWatcher
{
public:
    using SizeCallback = std::function<void(int width, int height)>;

    ~ScreenWatcher();

    void startOnce(SizeCallback onSizeChanged);

private:
    void run();
    void stop();

    std::thread m_thread;
    Wakeup m_wakeup;
    std::atomic<bool> m_stopping{false};
    SizeCallback m_onSizeChanged;
};
