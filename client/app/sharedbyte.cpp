/*
 * Creates, joins and leaves the one-byte segment; id and memory are set and cleared together, and
 * the kernel's attachment count decides who removes it.
 */
#include "sharedbyte.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace Vellora {

bool SharedByte::create(key_t key)
{
    leave();
    // IPC_EXCL makes an existing segment fail with EEXIST instead of being joined unnoticed.
    const int made = ::shmget(key, kGuardSegmentSize, IPC_CREAT | IPC_EXCL | kGuardSegmentMode);
    if (made == -1)
        return false;
    if (attach(made))
        return true;
    ::shmctl(made, IPC_RMID, nullptr);  // no run could find it in use
    return false;
}

bool SharedByte::attach(int segment)
{
    leave();
    void* attached = ::shmat(segment, nullptr, 0);
    // shmat reports failure as -1, not as null.
    if (attached == reinterpret_cast<void*>(-1))
        return false;
    id = segment;
    memory = static_cast<char*>(attached);
    return true;
}

void SharedByte::leave()
{
    if (!memory)
        return;
    ::shmdt(memory);
    memory = nullptr;
    // The count is read after shmdt, so 0 means that ours was the last attachment.
    const std::optional<SegmentStatus> status = segmentStatus(id);
    if (status && status->attachments == 0)
        ::shmctl(id, IPC_RMID, nullptr);
    id = -1;
}

std::optional<SegmentStatus> segmentStatus(int id)
{
    struct shmid_ds status
    {
    };
    if (::shmctl(id, IPC_STAT, &status) != 0)
        return std::nullopt;
    return SegmentStatus{status.shm_perm.uid, status.shm_perm.cuid, static_cast<mode_t>(status.shm_perm.mode),
                         status.shm_segsz, status.shm_nattch};
}

}  // namespace Vellora
