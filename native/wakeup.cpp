/*
 * Wraps a nonblocking eventfd as a flag: signal() adds one to its counter, which keeps it readable
 * for poll() until reset().
 */
#include "wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

Wakeup::Wakeup() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Wakeup::signal()
{
    const uint64_t one = 1;
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Wakeup::reset()
{
    uint64_t count = 0;
    // One read clears the counter, however many signals came; with none pending it fails at once.
    while (::read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool Wakeup::waitFor(int timeoutMs) const
{
    pollfd waiter{m_fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&waiter, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}
