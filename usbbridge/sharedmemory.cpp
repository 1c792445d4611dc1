/*
 * Attaches a System V segment and detaches it again, while constructor and destructor keep the
 * object's entry in the registry. releaseMemory has to succeed before the object is deleted,
 * because the destructor only removes that entry.
 */
#include "sharedmemory.h"

#include "registries.h"
#include "usblog.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <syslog.h>

#ifndef USBBRIDGE_SHM_MODE
// Read and write for the owner alone, unless the build defines another mode; it takes effect only
// when shmget creates the segment.
#define USBBRIDGE_SHM_MODE 0600
#endif

SharedMemory::SharedMemory()
{
    usblog::line(LOG_DEBUG, usblog::kSegmentMade, long(this));
    sharedMemorySegments().add(this);
}

SharedMemory::~SharedMemory()
{
    sharedMemorySegments().remove(this);
}

int SharedMemory::attachMemory(int key, int size)
{
    m_capacity = size;
    m_shm_id = shmget(key_t(key), size_t(size), IPC_CREAT | USBBRIDGE_SHM_MODE);
    if (m_shm_id == -1)
        return 0;
    usblog::line(LOG_DEBUG, usblog::kSegmentGot, key, m_shm_id);
    // A private segment has no name to be found by again: let it go with its
    // last attachment, or now if it cannot be attached.
    void* address = shmat(m_shm_id, nullptr, 0);
    if (key == IPC_PRIVATE)
        shmctl(m_shm_id, IPC_RMID, nullptr);
    // shmat reports failure as the address -1, not as null.
    if (address == reinterpret_cast<void*>(-1))
        return 0;
    m_segment_data_space = address;
    usblog::line(LOG_DEBUG, usblog::kSegmentAttached, long(address));
    return 1;
}

int SharedMemory::releaseMemory()
{
    const int result = shmdt(m_segment_data_space);
    usblog::line(LOG_DEBUG, usblog::kSegmentDetachResult, result);
    if (result != 0)
        return 0;
    usblog::line(LOG_DEBUG, usblog::kSegmentDetached, long(m_segment_data_space));
    m_segment_data_space = nullptr;
    return 1;
}
