// Makes the single-instance segment of a guard file as another run or
// another user could: with the given creator, mode and byte, optionally
// handed to another owner, and left with no process attached, as a run that
// was killed leaves it. Run as root: the segment's key is read from the
// file before the plant becomes the creator.
//
//     veclient_segment_plant <guard file> <creator uid> <octal mode> <byte> [<owner uid>]
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// Reads the key that the guard file keeps; false when it keeps none.
bool readKey(const char* guardFile, key_t* key)
{
    const int file = ::open(guardFile, O_RDONLY | O_CLOEXEC);
    const bool read = file != -1 && ::read(file, key, sizeof *key) == sizeof *key;
    if (file != -1)
        ::close(file);
    return read;
}

}  // namespace

int main(int argc, char* argv[])
{
    if ((argc != 5 && argc != 6) || argv[4][0] == '\0') {
        std::fprintf(stderr, "usage: %s <guard file> <creator uid> <octal mode> <byte> [<owner uid>]\n", argv[0]);
        return 2;
    }
    key_t key = 0;
    const auto creator = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
    if (!readKey(argv[1], &key) || ::setgroups(0, nullptr) != 0 || ::setresgid(creator, creator, creator) != 0
        || ::setresuid(creator, creator, creator) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const int mode = static_cast<int>(std::strtol(argv[3], nullptr, 8));
    const int id = ::shmget(key, 1, IPC_CREAT | IPC_EXCL | mode);
    void* memory = id == -1 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        std::perror("segment");
        return 1;
    }
    *static_cast<char*>(memory) = argv[4][0];
    ::shmdt(memory);
    if (argc == 6) {
        struct shmid_ds status
        {
        };
        ::shmctl(id, IPC_STAT, &status);
        status.shm_perm.uid = static_cast<uid_t>(std::strtoul(argv[5], nullptr, 10));
        if (::shmctl(id, IPC_SET, &status) != 0) {
            std::perror("handing the segment over");
            return 1;
        }
    }
    return 0;
}
