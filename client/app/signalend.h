#pragma once

#include <QObject>

class QSocketNotifier;

namespace Vellora {

// Turns SIGTERM, SIGHUP and SIGINT into a signal of the event loop, so that
// a logout or a service stop ends a run like any other end. The handler only
// writes the signal's number into a pipe that the loop watches. A signal
// that was ignored when this object was made stays ignored (nohup, a shell's
// background job); a signal that comes a second time ends the process at
// once, as its default does (a double Ctrl-C), while a different one does
// not cut the orderly end short. The signals stay caught until the process
// exits; once the run's code is final, none changes anything.
class SignalEnd : public QObject
{
    Q_OBJECT

public:
    // One per process: the handlers are the process's, and stay.
    explicit SignalEnd(QObject* parent = nullptr);
    ~SignalEnd() override;

    // The run's code is final, its last line about to be logged: from now on
    // every ending signal is caught and changes nothing, a repeated one too.
    static void freezeRunCode();

    // The run code of a run ended by the signal: 128 + its number.
    static int runCode(int signalNumber) { return 128 + signalNumber; }

    // Reports the signals that came while the event loop was not running
    // or was held (a silent install waits for its command), in their order.
    void readSignal();

signals:
    void arrived(int signalNumber);

private:
    QSocketNotifier* notifier = nullptr;
};

}  // namespace Vellora
