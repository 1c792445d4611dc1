#pragma once

#include <sys/types.h>

class QSharedMemory;

namespace Vellora {

// Who holds the single-instance segment that a run found already made, as
// the kernel records it. The segment's name lies in a directory all users
// share, so another user can make it first.
enum class SegmentHolder
{
    AnotherUser,  // made or owned by someone else, or not even readable: not ours
    NoOtherRun,   // ours, and no other process is attached: left by a run that ended
    AnotherRun,   // ours, and held by another run
};

// From the segment's owner, creator and number of attachments;
// attachedByUs: whether this run's own attachment is among them.
SegmentHolder segmentHolder(uid_t owner, uid_t creator, unsigned long attachments, bool attachedByUs, uid_t user);

// The same for the segment of memory's key, whether or not memory is attached.
SegmentHolder segmentHolder(const QSharedMemory& memory);

}  // namespace Vellora
