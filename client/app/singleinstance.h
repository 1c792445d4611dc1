#pragma once

#include "guardfile.h"
#include "sharedbyte.h"

#include <QString>
#include <QTimer>

#include <optional>

namespace Vellora {

// This run's place among the runs of one API key: the shared byte they hold
// (sharedbyte.h), the guard file whose lock every access takes and which
// keeps the System V key of the byte's segment (guardfile.h), and the 500 ms
// tick that reads and writes the byte. What the byte means and what a tick
// does with it: instanceguard.h. No step waits for the lock past its bound:
// a run whose lock stays another's goes on without the guard, and says so.
class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance() { leave(); }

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
    enum class Join
    {
        Alone,          // this run made the segment
        BesideARun,     // another run of ours holds it
        Unguarded,      // the run goes on without the guard; logged
        GoneMeanwhile,  // the segment went away while we looked: try again
    };
    // One try at the segment of key, under the guard file's lock.
    Join join(key_t key);
    Join joinExisting(key_t key);
    // Why a try failed, by errno: a segment we may not use is another
    // user's; any other failure but a segment gone leaves the run unguarded.
    Join notJoined(int error);
    // A segment that is not a guard of ours (segmentholder.h) is left alone.
    Join passedOver(SegmentHolder holder);
    Join unguarded(const char* why);
    // The shared byte for one step, with the guard file's lock held in lock;
    // null when this run holds no segment, or when the lock stays another's
    // past its bound: the run then lets go of the segment and goes on
    // without the guard.
    char* lockedByte(std::optional<GuardLock>& lock);

    GuardFile guardFile;
    SharedByte memory;
    QTimer timer;
    int requestTicks = 0;  // ticks this run's own quit request has left
    bool visible = true;
};

}  // namespace Vellora
