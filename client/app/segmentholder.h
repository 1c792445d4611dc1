#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace Vellora {

// The single-instance segment as the runs make it: one byte, readable and
// writable by the user alone.
constexpr std::size_t kGuardSegmentSize = 1;
constexpr mode_t kGuardSegmentMode = S_IRUSR | S_IWUSR;

// What the kernel records of a segment.
struct SegmentStatus
{
    uid_t owner;
    uid_t creator;
    mode_t mode;  // its permission bits
    std::size_t size;
    unsigned long attachments;
};

// Who holds the segment that a run found at the guard's key. Any program may
// make a segment at that key, and another user can learn it from the list of
// segments while a run holds one.
enum class SegmentHolder
{
    AnotherUser,  // made or owned by someone else: not ours
    NotAGuard,    // ours, but not of the guard's size and mode: another program's
    NoOtherRun,   // a guard of ours, and no other process is attached: left by a run that ended
    AnotherRun,   // a guard of ours, held by another run
};

// attachedByUs: whether this run's own attachment is among the segment's.
SegmentHolder segmentHolder(const SegmentStatus& segment, bool attachedByUs, uid_t user);

}  // namespace Vellora
