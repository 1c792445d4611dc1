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
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

int pipeEnds[2] = {-1, -1};
// One bit per signal number that came; any thread may take a signal.
std::atomic<unsigned> signalsSeen{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used in a signal handler");
// The actions the handler replaced; an ignored signal is left as it was.
struct sigaction replaced[kSignalCount];
bool caught[kSignalCount] = {};

// Async-signal-safe only: the other ending signals are blocked meanwhile.
void onEndingSignal(int number)
{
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
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current = {};
        ::sigaction(kEndingSignals[i], nullptr, &current);
        caught[i] = current.sa_handler != SIG_IGN && ::sigaction(kEndingSignals[i], &action, &replaced[i]) == 0;
    }
}

void restoreEndingSignals()
{
    for (int i = 0; i < kSignalCount; ++i) {
        if (caught[i])
            ::sigaction(kEndingSignals[i], &replaced[i], nullptr);
        caught[i] = false;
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

SignalEnd::~SignalEnd()
{
    if (!notifier)
        return;
    restoreEndingSignals();
    delete notifier;
    for (int& end : pipeEnds) {
        ::close(end);
        end = -1;
    }
}

void SignalEnd::readSignal()
{
    unsigned char byte = 0;
    while (notifier && ::read(pipeEnds[0], &byte, 1) == 1)
        emit arrived(byte);
}

}  // namespace Vellora
