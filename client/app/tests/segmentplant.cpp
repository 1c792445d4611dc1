// Makes the single-instance segment of a hashed API key as another run or
// another user could: with the given mode and byte, and left with no process
// attached, as a run that was killed leaves it.
//
//     veclient_segment_plant <hashed key> <octal mode> <byte>
#include <QFile>
#include <QSharedMemory>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 4 || argv[3][0] == '\0') {
        std::fprintf(stderr, "usage: %s <hashed key> <octal mode> <byte>\n", argv[0]);
        return 2;
    }
    // The runs find the segment through the inode of this file.
    const QByteArray keyFile = QFile::encodeName(QSharedMemory(QString::fromLatin1(argv[1])).nativeKey());
    const int file = ::open(keyFile.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        std::perror(keyFile.constData());
        return 1;
    }
    ::close(file);
    const int mode = static_cast<int>(std::strtol(argv[2], nullptr, 8));
    const int id = ::shmget(::ftok(keyFile.constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | mode);
    void* memory = id == -1 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        std::perror("segment");
        return 1;
    }
    *static_cast<char*>(memory) = argv[3][0];
    ::shmdt(memory);
    return 0;
}
