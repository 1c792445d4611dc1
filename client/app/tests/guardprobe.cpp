// Prints the single-instance byte that the veclient runs of a hashed API key
// share, or exits 1 when no such segment exists.
//
// It leaves without detaching, as a killed run would: detaching the last
// attachment removes the segment, and probing a segment that no run holds
// any more must not change what the next run finds.
#include <QSharedMemory>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <hashed key>\n", argv[0]);
        return 2;
    }
    QSharedMemory memory(QString::fromLatin1(argv[1]));
    if (!memory.attach(QSharedMemory::ReadOnly) || !memory.lock())
        _exit(1);
    const char byte = *static_cast<const char*>(memory.constData());
    memory.unlock();
    std::printf("%c", byte);
    std::fflush(stdout);
    _exit(0);
}
