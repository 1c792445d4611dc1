#pragma once

#include <QTimer>

namespace Vellora {

// The run's watchdog: ends the event loop with the run code kTimeoutReached
// when the update check takes longer than the time-out. Repeats until stopped.
class LimitTimer : public QTimer
{
    Q_OBJECT

public:
    static LimitTimer* Instance();

    // The time-out in seconds as timer milliseconds, clamped to what a timer takes.
    static int toMilliseconds(int seconds);

public slots:
    void exit();

private:
    LimitTimer();

    static LimitTimer* m_pInstance;
};

}  // namespace Vellora
