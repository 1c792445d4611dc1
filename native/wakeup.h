#pragma once

// An eventfd that a thread waiting in poll() is woken by when it must stop.
// Shared by the native libraries; it never throws, since it lives in threads
// and JNI calls of other people's processes.
// Without an eventfd a waiting thread cannot be woken: it must look at its
// stop flag this often instead.
constexpr int kPollWithoutWakeupMs = 100;

class Wakeup
{
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // False when no eventfd could be made (out of descriptors).
    bool isValid() const { return m_fd >= 0; }
    // For poll(): readable once signalled, until reset.
    int fd() const { return m_fd; }
    void signal();
    void reset();
    // Waits up to timeoutMs (-1: for ever) for the signal; true when signalled.
    bool waitFor(int timeoutMs) const;

private:
    int m_fd;
};
