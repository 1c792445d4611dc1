#pragma once

#include <sys/types.h>

namespace Vellora {

// Who holds the single-instance segment that a run found already made, as
// the kernel records it. The segment's number can be guessed, so another
// user can make one of that number first.
enum class SegmentHolder
{
    AnotherUser,  // made or owned by someone else: not ours
    NoOtherRun,   // ours, and no other process is attached: left by a run that ended
    AnotherRun,   // ours, and held by another run
};

// From the segment's owner, creator and number of attachments;
// attachedByUs: whether this run's own attachment is among them.
SegmentHolder segmentHolder(uid_t owner, uid_t creator, unsigned long attachments, bool attachedByUs, uid_t user);

}  // namespace Vellora
