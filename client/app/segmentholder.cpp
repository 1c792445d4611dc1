/*
 * Judges a segment by owner, then shape, then attachment count.
 */
#include "segmentholder.h"

namespace Vellora {

SegmentHolder segmentHolder(const SegmentStatus& segment, bool attachedByUs, uid_t user)
{
    if (segment.owner != user || segment.creator != user)
        return SegmentHolder::AnotherUser;
    if (segment.size != kGuardSegmentSize || (segment.mode & 0777) != kGuardSegmentMode)
        return SegmentHolder::NotAGuard;
    // Our own attachment counts as 1; unattached, even a count of 0 gives AnotherRun.
    if (attachedByUs && segment.attachments <= 1)
        return SegmentHolder::NoOtherRun;
    return SegmentHolder::AnotherRun;
}

}  // namespace Vellora
