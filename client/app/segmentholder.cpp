#include "segmentholder.h"

namespace Vellora {

SegmentHolder segmentHolder(uid_t owner, uid_t creator, unsigned long attachments, bool attachedByUs, uid_t user)
{
    if (owner != user || creator != user)
        return SegmentHolder::AnotherUser;
    if (attachedByUs && attachments <= 1)
        return SegmentHolder::NoOtherRun;
    return SegmentHolder::AnotherRun;
}

}  // namespace Vellora
