#pragma once

#include <QSharedMemory>
#include <QString>
#include <QTimer>

namespace Vellora {

// This run's place among the runs of one API key: the shared memory segment
// that holds their one byte, and the 500 ms tick that reads and writes it.
// What the byte means and what a tick does with it: instanceguard.h.
class SingleInstance
{
public:
    SingleInstance();

    // True when another run of the key (the hashed API key) holds the
    // segment; this run then ticks beside it.
    bool isAlreadyRunning(const QString& key);
    // The other run waits hidden in the tray.
    bool isHidden();
    // Asks the hidden run to quit.
    void killOther();
    // Whether this run shows itself, as its ticks write.
    void setVisible(bool shown) { visible = shown; }
    // Writes this run's state, or ends it when asked to quit.
    void tick();
    // Stops the tick and lets go of the segment, so that runs which the end
    // of this run starts find the key free.
    void leave();

private:
    // Writes the state of a run that holds the segment alone, then ticks.
    void startGuard();

    QSharedMemory sharedMemory;
    QTimer timer;
    int requestTicks = 0;  // ticks this run's own quit request has left
    bool visible = true;
};

}  // namespace Vellora
