#include "sharedmemory.h"

#include "registries.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <syslog.h>

#ifndef USBBRIDGE_SHM_MODE
#define USBBRIDGE_SHM_MODE 0600
#endif

SharedMemory::SharedMemory()
{
    syslog(LOG_DEBUG, "SHAREDMEMORY: Constructor Pushing Shared Memory Instance (%ld)", long(this));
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
    syslog(LOG_DEBUG, "SHAREDMEMORY: shmget was successful for key (%d).  Shared Memory ID Created (%d)", key, m_shm_id);
    // A private segment has no name to be found by again: let it go with its
    // last attachment, or now if it cannot be attached.
    void* address = shmat(m_shm_id, nullptr, 0);
    if (key == IPC_PRIVATE)
        shmctl(m_shm_id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1))
        return 0;
    m_segment_data_space = address;
    syslog(LOG_DEBUG, "SHAREDMEMORY: shmat was successful Shared Memory Address (%ld)", long(address));
    return 1;
}

int SharedMemory::releaseMemory()
{
    const int result = shmdt(m_segment_data_space);
    syslog(LOG_DEBUG, "SHAREDMEMORY: shmdt returned (%d)", result);
    if (result != 0)
        return 0;
    syslog(LOG_DEBUG, "SHAREDMEMORY: Successfully detached Shared Memory Address (%ld)", long(m_segment_data_space));
    m_segment_data_space = nullptr;
    return 1;
}
