#include "segmentholder.h"

#include <QFile>
#include <QSharedMemory>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace Vellora {

SegmentHolder segmentHolder(uid_t owner, uid_t creator, unsigned long attachments, bool attachedByUs, uid_t user)
{
    if (owner != user || creator != user)
        return SegmentHolder::AnotherUser;
    if (attachedByUs && attachments <= 1)
        return SegmentHolder::NoOtherRun;
    return SegmentHolder::AnotherRun;
}

SegmentHolder segmentHolder(const QSharedMemory& memory)
{
    // Qt names the segment by the inode of its key file (the native key), as
    // ftok gives it; a segment that cannot be looked at is no segment of ours,
    // since we may always read our own.
    const key_t key = ::ftok(QFile::encodeName(memory.nativeKey()).constData(), 'Q');
    const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
    struct shmid_ds status
    {
    };
    if (id == -1 || ::shmctl(id, IPC_STAT, &status) != 0)
        return SegmentHolder::AnotherUser;
    return segmentHolder(status.shm_perm.uid, status.shm_perm.cuid, status.shm_nattch, memory.isAttached(),
                         ::geteuid());
}

}  // namespace Vellora
