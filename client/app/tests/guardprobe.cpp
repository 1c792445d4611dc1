// Reaches the single-instance guard that the veclient runs of a hashed API
// key share, finding its file as the runs do, from the same environment:
//
//     veclient_guard_probe <hashed key>           prints the shared byte
//     veclient_guard_probe <hashed key> <byte>    writes the byte instead
//     veclient_guard_probe -hold <hashed key>     holds the file's lock
//
// The first two exit 1 when the key has no segment. They leave without
// detaching, as a killed run would: detaching the last attachment removes
// the segment, and probing a segment that no run holds any more must not
// change what the next run finds. -hold takes the lock as a run's step
// does, says "holding" and keeps it until its standard input ends, as a run
// stopped in the middle of a step would.
#include "guardfile.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/shm.h>
#include <unistd.h>

namespace {

int fail(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 2;
}

int hold(const Vellora::GuardFile& file)
{
    const Vellora::GuardLock lock(file);
    if (!lock.held())
        return fail(file.path() + QStringLiteral(": locked by another process"));
    std::printf("holding\n");
    std::fflush(stdout);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    return 0;
}

int reach(const Vellora::GuardFile& file, const char* byte)
{
    const Vellora::GuardLock lock(file);
    QString why;
    const std::optional<key_t> key = lock.held() ? file.segmentKey(&why) : std::nullopt;
    if (!key)
        return fail(lock.held() ? why : file.path() + QStringLiteral(": locked by another process"));
    const int id = ::shmget(*key, 0, 0);
    void* memory = id == -1 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, byte ? 0 : SHM_RDONLY);
    if (memory == reinterpret_cast<void*>(-1))
        _exit(1);
    if (byte)
        *static_cast<char*>(memory) = *byte;
    else
        std::printf("%c", *static_cast<const char*>(memory));
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool holds = argc == 3 && std::strcmp(argv[1], "-hold") == 0;
    if (argc != 2 && !(argc == 3 && (holds || std::strlen(argv[2]) == 1))) {
        std::fprintf(stderr, "usage: %s <hashed key> [<byte>] | -hold <hashed key>\n", argv[0]);
        return 2;
    }
    Vellora::GuardFile file;
    QString why;
    if (!file.open(QString::fromLatin1(argv[holds ? 2 : 1]), &why))
        return fail(why);
    return holds ? hold(file) : reach(file, argc == 3 ? argv[2] : nullptr);
}
