/*
 * An eventfd serves as a latch: raise() adds one to its counter, and because wait() polls without
 * reading, it stays readable for later waits.
 */
#include "wakesignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

WakeSignal::WakeSignal() : eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (eventFd < 0)
        throw std::runtime_error("cannot create an eventfd");
}

WakeSignal::~WakeSignal()
{
    ::close(eventFd);
}

void WakeSignal::raise()
{
    const uint64_t one = 1;
    while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool WakeSignal::wait(int timeoutMs) const
{
    pollfd waiter{eventFd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&waiter, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // A timeout gives 0 and a poll error a negative value; both return false.
    return ready > 0;
}
