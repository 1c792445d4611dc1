#pragma once

// The one byte that the runs of one API key share, and what a run's tick
// does with it. Pure: the shared memory around it lives in the application.
namespace InstanceGuard {

constexpr char kCreated = '0';      // the creator has not ticked yet
constexpr char kShown = 'S';        // the last run that ticked shows itself
constexpr char kHidden = 'H';       // the last run that ticked waits in the tray
constexpr char kQuitRequest = '-';  // a new run asks the hidden one to quit

// The byte names no writer, so the run that asked leaves its own request
// alone for this many ticks (about 1.5 s), then takes the byte back: a
// request that no live run takes (its hidden run was killed) expires.
constexpr int kRequestTicks = 3;

struct Tick
{
    char write;  // the byte to write; 0 leaves it as it is
    bool quit;   // this run ends with "another instance"
};

// One tick of a run that read byte. requestTicks counts down the ticks that
// the run's own quit request has left; 0 when it made none.
Tick tick(char byte, bool visible, int& requestTicks);

}  // namespace InstanceGuard
