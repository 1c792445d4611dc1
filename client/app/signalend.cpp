#include "signalend.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Vellora {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t signalsSeen = 0;

// Async-signal-safe only: the other ending signals are blocked meanwhile.
void onEndingSignal(int number)
{
    if (signalsSeen++ > 0) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndingSignals)
        sigaddset(&action.sa_mask, number);
    for (const int number : kEndingSignals)
        ::sigaction(number, &action, nullptr);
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
    setHandler(onEndingSignal);
}

SignalEnd::~SignalEnd()
{
    if (!notifier)
        return;
    setHandler(SIG_DFL);
    delete notifier;
    for (int& end : pipeEnds) {
        ::close(end);
        end = -1;
    }
}

void SignalEnd::readSignal()
{
    unsigned char byte = 0;
    if (::read(pipeEnds[0], &byte, 1) == 1)
        emit arrived(byte);
}

}  // namespace Vellora
