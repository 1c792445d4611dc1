#pragma once

// A flag that a thread blocked in poll() can be woken by: the stop of the
// kit's threads. Raised once, it stays raised.
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    // For poll(): readable once raised.
    int fd() const { return eventFd; }
    // Waits until raised or `timeoutMs` passed (-1: no limit); true when raised.
    bool wait(int timeoutMs) const;

private:
    int eventFd;
};
