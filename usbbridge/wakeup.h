#pragma once

// An eventfd that a stopping thread is woken by while it waits in poll().
class Wakeup
{
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    int fd() const { return m_fd; }
    void signal();
    void reset();
    // Waits up to timeoutMs (-1: for ever) for the signal; true when signalled.
    bool waitFor(int timeoutMs) const;

private:
    int m_fd;
};
