#pragma once

#include "segmentholder.h"

#include <optional>
#include <sys/types.h>

namespace Vellora {

// The single-instance byte: one byte of System V shared memory that the runs
// of one API key share. It takes no lock of its own; its callers hold the
// guard file's lock (guardfile.h) around every step.
class SharedByte
{
public:
    SharedByte() = default;
    ~SharedByte() { leave(); }
    SharedByte(const SharedByte&) = delete;
    SharedByte& operator=(const SharedByte&) = delete;

    // Makes the segment of key, of the guard's size and mode
    // (segmentholder.h), and attaches to it. False with errno (EEXIST: one is there).
    bool create(key_t key);
    // Attaches to the segment id. False with errno.
    bool attach(int id);
    // Detaches; the last process to leave the segment removes it.
    void leave();

    // The byte; null when not attached.
    char* byte() const { return memory; }

private:
    int id = -1;
    char* memory = nullptr;
};

// The status of segment id; nothing, with errno, when it cannot be read
// (EACCES: not readable by us; EINVAL, EIDRM: gone).
std::optional<SegmentStatus> segmentStatus(int id);

}  // namespace Vellora
