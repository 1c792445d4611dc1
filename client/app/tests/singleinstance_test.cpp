#include "application.h"
#include "childtest.h"
#include "parameters/config.h"
#include "guardfile.h"
#include "instanceguard.h"
#include "segmentholder.h"
#include "sharedbyte.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Set, the next attach to a segment removes the segment first: as when its
// last holder removes it between a run's look-up and its attach.
std::atomic<bool> removeAtNextAttach{false};

}  // namespace

extern "C" void* shmat(int id, const void* address, int flags) noexcept
{
    using Attach = void* (*)(int, const void*, int);
    static const auto attach = reinterpret_cast<Attach>(::dlsym(RTLD_NEXT, "shmat"));
    if (removeAtNextAttach.exchange(false))
        ::shmctl(id, IPC_RMID, nullptr);
    return attach(id, address, flags);
}

namespace {

using InstanceGuard::Tick;

struct TickCase
{
    const char* name;
    char byte;
    bool visible;
    int requestTicks;
    char written;  // 0: left as it was
    bool quits;
    int requestTicksAfter;
};

const TickCase kTickCases[] = {
    {"the creator's first tick, shown", '0', true, 0, 'S', false, 0},
    {"the creator's first tick, hidden", '0', false, 0, 'H', false, 0},
    {"another run's state is taken over", 'H', true, 0, 'S', false, 0},
    {"a request from another run ends a hidden run", '-', false, 0, 'H', true, 0},
    {"a request ends a shown run too", '-', true, 0, 'S', true, 0},
    {"the asking run leaves its own request", '-', true, 3, 0, false, 2},
    {"still its own request", '-', true, 2, 0, false, 1},
    {"an unanswered request expires", '-', true, 1, 'S', false, 0},
    {"an answered request is over", 'H', true, 2, 'S', false, 0},
    {"an unknown byte is overwritten", 'x', false, 0, 'H', false, 0},
};

TEST(InstanceGuardTick, Table)
{
    for (const TickCase& c : kTickCases) {
        int requestTicks = c.requestTicks;
        const Tick tick = InstanceGuard::tick(c.byte, c.visible, requestTicks);
        EXPECT_EQ(tick.write, c.written) << c.name;
        EXPECT_EQ(tick.quit, c.quits) << c.name;
        EXPECT_EQ(requestTicks, c.requestTicksAfter) << c.name;
    }
}

struct HolderCase
{
    const char* name;
    Vellora::SegmentStatus segment;
    Vellora::SegmentHolder holder;
};

constexpr uid_t kUser = 1000;
constexpr uid_t kNeighbour = 1001;

// As a run finds the segment once attached to it.
const HolderCase kHolderCases[] = {
    {"ours, held by another run", {kUser, kUser, 0600, 1, 2}, Vellora::SegmentHolder::AnotherRun},
    {"ours, left by a run that ended", {kUser, kUser, 0600, 1, 1}, Vellora::SegmentHolder::NoOtherRun},
    {"ours, marked for removal", {kUser, kUser, 0600 | SHM_DEST, 1, 2}, Vellora::SegmentHolder::AnotherRun},
    {"the neighbour's", {kNeighbour, kNeighbour, 0600, 1, 2}, Vellora::SegmentHolder::AnotherUser},
    {"made by the neighbour, handed to us", {kUser, kNeighbour, 0600, 1, 2}, Vellora::SegmentHolder::AnotherUser},
    {"made by us, taken by the neighbour", {kNeighbour, kUser, 0600, 1, 2}, Vellora::SegmentHolder::AnotherUser},
    {"the neighbour's, of another size", {kNeighbour, kNeighbour, 0600, 4096, 2}, Vellora::SegmentHolder::AnotherUser},
    {"ours, of another size", {kUser, kUser, 0600, 4096, 2}, Vellora::SegmentHolder::NotAGuard},
    {"ours, empty", {kUser, kUser, 0600, 0, 2}, Vellora::SegmentHolder::NotAGuard},
    {"ours, open to all", {kUser, kUser, 0666, 1, 2}, Vellora::SegmentHolder::NotAGuard},
    {"ours, readable by the group", {kUser, kUser, 0640, 1, 2}, Vellora::SegmentHolder::NotAGuard},
    {"ours, read-only", {kUser, kUser, 0400, 1, 1}, Vellora::SegmentHolder::NotAGuard},
};

TEST(SegmentHolder, Table)
{
    for (const HolderCase& c : kHolderCases)
        EXPECT_EQ(Vellora::segmentHolder(c.segment, true, kUser), c.holder) << c.name;
}

// The key that the runs of hashedKey meet at, read as they read it.
std::optional<key_t> segmentKeyOf(const QString& hashedKey)
{
    Vellora::GuardFile file;
    QString why;
    if (!file.open(hashedKey, &why))
        return std::nullopt;
    const Vellora::GuardLock lock(file);
    return lock.held() ? file.segmentKey(&why) : std::nullopt;
}

// The id of the segment at hashedKey's key; -1 when there is none.
int segmentOf(const QString& hashedKey)
{
    const std::optional<key_t> key = segmentKeyOf(hashedKey);
    return key ? ::shmget(*key, 0, 0) : -1;
}

// The byte of key's segment as another run reads it; 0 when there is none.
char byteOf(const QString& key)
{
    const int id = segmentOf(key);
    Vellora::SharedByte probe;
    return id != -1 && probe.attach(id) ? *probe.byte() : 0;
}

// The run's log from here on, read and emptied at each call.
class RunLog
{
public:
    RunLog() : previous(Vellora::Config::Instance()->getLoggingFile())
    {
        Vellora::Config::Instance()->setLogging(path);
    }
    ~RunLog() { Vellora::Config::Instance()->setLogging(previous); }

    std::string take()
    {
        QFile log(path);
        const QByteArray text = log.open(QIODevice::ReadWrite) ? log.readAll() : QByteArray();
        log.resize(0);
        return text.toStdString();
    }

private:
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("run.log"));
    const QString previous;
};

TEST(SingleInstance, TheSecondRunOfAKeyMeetsTheFirst)
{
    const QString key = QStringLiteral("guard-meets");
    Vellora::Application first;
    Vellora::Application second;
    ASSERT_FALSE(first.isAlreadyRunning(key));
    EXPECT_EQ(byteOf(key), '0');
    // Another user may neither read nor write it.
    struct shmid_ds status
    {
    };
    ASSERT_EQ(::shmctl(segmentOf(key), IPC_STAT, &status), 0) << std::strerror(errno);
    EXPECT_EQ(status.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(status.shm_segsz, 1u);
    ASSERT_TRUE(second.isAlreadyRunning(key));
    EXPECT_FALSE(second.isHidden());

    first.setVisible(false);
    first.killMeOrNot();
    EXPECT_EQ(byteOf(key), 'H');
    EXPECT_TRUE(second.isHidden());
    second.killOther();
    EXPECT_EQ(byteOf(key), '-');
    second.killMeOrNot();  // its own request stays for the hidden run
    EXPECT_EQ(byteOf(key), '-');

    Vellora::Application otherKey;
    EXPECT_FALSE(otherKey.isAlreadyRunning(QStringLiteral("guard-other")));
}

// The end of a run may start veclient runs of the same key: they must find
// the key free although the ending run's objects still live.
TEST(SingleInstance, TheEndOfARunFreesTheKey)
{
    const QString key = QStringLiteral("guard-end");
    Vellora::Application ending;
    ASSERT_FALSE(ending.isAlreadyRunning(key));
    ending.returnANDlaunch(0);
    Vellora::Application child;
    EXPECT_FALSE(child.isAlreadyRunning(key));
}

// The guard lives in the user's cache folder: where none can be made, the
// run goes on without it, for root too.
TEST(SingleInstance, NoGuardFolderMeansNoGuardNotAnotherRun)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString readOnly = dir.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(readOnly).constData(), "tmpfs", MS_RDONLY, "size=4k"), 0)
        << std::strerror(errno);
    const QString log = dir.filePath(QStringLiteral("run.log"));
    Vellora::Config::Instance()->setLogging(log);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(readOnly));

    Vellora::Application application;
    EXPECT_FALSE(application.isAlreadyRunning(QStringLiteral("guard-nowhere")));
    EXPECT_FALSE(application.isHidden());
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(logFile.readAll(), "LOG: Running without the single-instance check: " + QFile::encodeName(readOnly)
                                     + "/Vellora: cannot be made: Read-only file system \n");
    ::umount2(QFile::encodeName(readOnly).constData(), MNT_DETACH);
}

struct FoundSegmentCase
{
    const char* name;
    std::size_t size;
    int mode;
    bool held;  // another process stays attached to it
    char byte;
    bool meetsARun;
    char byteAfter;
    const char* logged;
};

const char kTakenOver[] = "LOG: Taking over the single-instance segment of a run that has ended \n";
const char kAnotherProgramsSegment[] =
    "LOG: Running without the single-instance check: the segment at the guard's key is another program's \n";

// What a run makes of a segment of the user's that stands at its guard's
// key before it.
const FoundSegmentCase kFoundSegmentCases[] = {
    {"another run's guard", 1, 0600, true, 'S', true, 'S', ""},
    {"the guard of a run killed as it asked another to quit", 1, 0600, false, '-', false, '0', kTakenOver},
    {"the guard of a hidden run that was killed", 1, 0600, false, 'H', false, '0', kTakenOver},
    {"another program's, of another size", 4096, 0600, true, 'x', false, 'x', kAnotherProgramsSegment},
    {"another program's, of another size, left", 4096, 0600, false, 'x', false, 'x', kAnotherProgramsSegment},
    {"another program's, open to all", 1, 0666, true, 'S', false, 'S', kAnotherProgramsSegment},
};

char* attached(int id)
{
    void* memory = ::shmat(id, nullptr, 0);
    return memory == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(memory);
}

TEST(SingleInstance, OnlyAGuardAtTheKeyCounts)
{
    RunLog log;
    int row = 0;
    for (const FoundSegmentCase& c : kFoundSegmentCases) {
        const QString key = QStringLiteral("guard-found-%1").arg(++row);
        const std::optional<key_t> segmentKey = segmentKeyOf(key);
        ASSERT_TRUE(segmentKey) << c.name;
        const int id = ::shmget(*segmentKey, c.size, IPC_CREAT | IPC_EXCL | c.mode);
        ASSERT_NE(id, -1) << c.name << ": " << std::strerror(errno);
        char* planted = attached(id);
        ASSERT_TRUE(planted) << c.name;
        *planted = c.byte;
        if (!c.held)
            ::shmdt(planted);
        {
            Vellora::Application run;
            EXPECT_EQ(run.isAlreadyRunning(key), c.meetsARun) << c.name;
            if (!c.held)
                planted = attached(id);
            ASSERT_TRUE(planted) << c.name;
            EXPECT_EQ(*planted, c.byteAfter) << c.name;
            EXPECT_EQ(log.take(), c.logged) << c.name;
        }
        ::shmdt(planted);
        ::shmctl(id, IPC_RMID, nullptr);
    }
}

// The inode numbers of two keys' guard files may be equal in their low 16
// bits on one file system: their runs must not meet for it.
TEST(SingleInstance, KeysWhoseGuardFilesInodesShareTheirLowBitsDoNotMeet)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const SmallFileSystem fileSystem(cache.path(), "1m");
    ASSERT_TRUE(fileSystem.error().isEmpty()) << qPrintable(fileSystem.error());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    Vellora::Application first;
    ASSERT_FALSE(first.isAlreadyRunning(QStringLiteral("guard-first")));
    struct stat firstFile
    {
    };
    const QByteArray folder = QFile::encodeName(cache.filePath(QStringLiteral("Vellora")));
    ASSERT_EQ(::stat(folder + "/guard-first.guard", &firstFile), 0) << std::strerror(errno);
    // The second key's file is made, and made again, until its number comes round.
    const QByteArray second = folder + "/guard-second.guard";
    bool madeAlike = false;
    for (int attempt = 0; attempt < (1 << 20) && !madeAlike; ++attempt) {
        const int file = ::open(second.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_NE(file, -1) << std::strerror(errno);
        struct stat made
        {
        };
        ASSERT_EQ(::fstat(file, &made), 0);
        ::close(file);
        madeAlike = made.st_ino != firstFile.st_ino && (made.st_ino & 0xffff) == (firstFile.st_ino & 0xffff);
        if (!madeAlike)
            ::unlink(second.constData());
    }
    ASSERT_TRUE(madeAlike);

    Vellora::Application other;
    EXPECT_FALSE(other.isAlreadyRunning(QStringLiteral("guard-second")));
}

// A segment that goes away between a run's look-up and its attach is looked
// for again: the run then makes the guard anew and holds it.
TEST(SingleInstance, ASegmentThatGoesAwayIsLookedForAgain)
{
    RunLog log;
    const QString key = QStringLiteral("guard-vanishing");
    const std::optional<key_t> segmentKey = segmentKeyOf(key);
    ASSERT_TRUE(segmentKey);
    const int left = ::shmget(*segmentKey, 1, IPC_CREAT | IPC_EXCL | 0600);  // by a run that ended
    ASSERT_NE(left, -1) << std::strerror(errno);

    Vellora::Application first;
    removeAtNextAttach = true;
    ASSERT_FALSE(first.isAlreadyRunning(key));
    EXPECT_FALSE(removeAtNextAttach);
    EXPECT_EQ(log.take(), "");
    Vellora::Application second;
    EXPECT_TRUE(second.isAlreadyRunning(key));
}

}  // namespace
