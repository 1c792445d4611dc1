#include "signalend.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Vellora {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

int pipeEnds[2] = {-1, -1};
// One bit per signal number that came; any thread may take a signal.
std::atomic<unsigned> signalsSeen{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used in a signal handler");

// Set once the run's code is final: from then on a signal changes nothing.
std::atomic<bool> runCodeFrozen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

// Async-signal-safe only: the other ending signals are blocked meanwhile.
void onEndingSignal(int number)
{
    if (runCodeFrozen)
        return;
    const unsigned bit = 1u << number;
    if (signalsSeen.fetch_or(bit) & bit) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void catchEndingSignals()
{
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndingSignals)
        sigaddset(&action.sa_mask, number);
    // An ignored signal is left as it was.
    for (const int number : kEndingSignals) {
        struct sigaction current = {};
        ::sigaction(number, nullptr, &current);
        if (current.sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
    }
}

}  // namespace

SignalEnd::SignalEnd(QObject* parent) : QObject(parent)
{
    // Without the pipe the signals keep their default: the run ends at once.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalsSeen = 0;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalEnd::readSignal);
    catchEndingSignals();
}

// The handlers and the pipe stay until the process exits: the Qt
// application is taken down after this, and a signal meanwhile must not
// end the process with another code than the one logged.
SignalEnd::~SignalEnd()
{
    delete notifier;
    notifier = nullptr;
}

void SignalEnd::freezeRunCode()
{
    runCodeFrozen = true;
}

void SignalEnd::readSignal()
{
    unsigned char byte = 0;
    while (notifier && ::read(pipeEnds[0], &byte, 1) == 1)
        emit arrived(byte);
}

}  // namespace Vellora
