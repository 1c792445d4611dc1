/*
 * Decides what a run writes to the shared byte and whether it quits, from that byte and its own
 * request count.
 */
#include "instanceguard.h"

namespace InstanceGuard {

Tick tick(char byte, bool visible, int& requestTicks)
{
    const char state = visible ? kShown : kHidden;
    if (byte != kQuitRequest) {
        requestTicks = 0;
        return {state, false};
    }
    // From 3, two ticks write nothing (2, 1 left) and the third writes the state back.
    if (requestTicks > 0)
        return {--requestTicks > 0 ? '\0' : state, false};
    return {state, true};
}

}  // namespace InstanceGuard
