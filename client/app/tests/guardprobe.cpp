// Prints the single-instance byte that the veclient runs of a hashed API key
// share, or exits 1 when no such segment exists. It finds the key's guard
// file as the runs do, from the same environment.
//
// It leaves without detaching, as a killed run would: detaching the last
// attachment removes the segment, and probing a segment that no run holds
// any more must not change what the next run finds.
#include "guardfile.h"

#include <QString>

#include <cstdio>
#include <sys/shm.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <hashed key>\n", argv[0]);
        return 2;
    }
    Vellora::GuardFile file;
    QString why;
    if (!file.open(QString::fromLatin1(argv[1]), &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    const Vellora::GuardLock lock(file);
    const int id = ::shmget(file.segmentKey(), 0, 0);
    const void* memory = id == -1 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void*>(-1))
        _exit(1);
    std::printf("%c", *static_cast<const char*>(memory));
    std::fflush(stdout);
    _exit(0);
}
