#pragma once

#include <cstdint>

// One attachment of a System V shared-memory segment, which Java reaches as a
// direct byte buffer. Every live object is registered for Java's handles.
class SharedMemory
{
public:
    SharedMemory();
    virtual ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Gets (creating when needed) the segment of `key` and attaches it; 1 or 0.
    int attachMemory(int key, int size);
    // Detaches the segment; 1 when the detach succeeded.
    int releaseMemory();

    int getCapacity() const { return m_capacity; }
    void* getSegmentDataSpace() const { return m_segment_data_space; }

private:
    int32_t m_shm_id = 0;
    int32_t m_capacity = 0;
    void* m_segment_data_space = nullptr;
};
