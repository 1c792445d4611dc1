#pragma once

#include <QObject>

class QSocketNotifier;

namespace Vellora {

// Turns SIGTERM, SIGHUP and SIGINT into a signal of the event loop, so that
// a logout or a service stop ends a run like any other end. The handler only
// writes the signal's number into a pipe that the loop watches; a second
// signal ends the process at once, as the signal's default does.
class SignalEnd : public QObject
{
    Q_OBJECT

public:
    // One at a time: the handlers are the process's.
    explicit SignalEnd(QObject* parent = nullptr);
    ~SignalEnd() override;

    // The run code of a run ended by the signal: 128 + its number.
    static int runCode(int signalNumber) { return 128 + signalNumber; }

    // Reports a signal that came while the event loop was held (a silent
    // install waits for its command) and so was not reported yet.
    void readSignal();

signals:
    void arrived(int signalNumber);

private:
    QSocketNotifier* notifier = nullptr;
};

}  // namespace Vellora
