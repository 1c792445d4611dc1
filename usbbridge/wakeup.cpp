/*
 * Uses an eventfd counter as a flag: signal() makes the descriptor readable, and it stays so until
 * reset() reads the count back to zero.
 */
#include "wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

Wakeup::Wakeup()
    : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

Wakeup::~Wakeup()
{
    if (m_fd >= 0)
        close(m_fd);
}

void Wakeup::signal()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
}

void Wakeup::reset()
{
    uint64_t count = 0;
    // Non-blocking, so it returns at once when no signal is pending.
    [[maybe_unused]] const ssize_t read_ = read(m_fd, &count, sizeof count);
}

bool Wakeup::waitFor(int timeoutMs) const
{
    pollfd p{m_fd, POLLIN, 0};
    // A failed or interrupted poll() counts as not signalled.
    return poll(&p, 1, timeoutMs) > 0;
}
