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

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/shm.h>

#include <gtest/gtest.h>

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
    uid_t owner;
    uid_t creator;
    unsigned long attachments;
    Vellora::SegmentHolder holder;
};

constexpr uid_t kUser = 1000;
constexpr uid_t kNeighbour = 1001;

// As a run finds the segment once attached to it.
const HolderCase kHolderCases[] = {
    {"ours, held by another run", kUser, kUser, 2, Vellora::SegmentHolder::AnotherRun},
    {"ours, left by a run that ended", kUser, kUser, 1, Vellora::SegmentHolder::NoOtherRun},
    {"the neighbour's", kNeighbour, kNeighbour, 2, Vellora::SegmentHolder::AnotherUser},
    {"made by the neighbour, handed to us", kUser, kNeighbour, 2, Vellora::SegmentHolder::AnotherUser},
    {"made by us, taken by the neighbour", kNeighbour, kUser, 2, Vellora::SegmentHolder::AnotherUser},
};

TEST(SegmentHolder, Table)
{
    for (const HolderCase& c : kHolderCases)
        EXPECT_EQ(Vellora::segmentHolder(c.owner, c.creator, c.attachments, true, kUser), c.holder) << c.name;
}

// The byte of key's segment as another run reads it; 0 when there is none.
char byteOf(const QString& key)
{
    Vellora::GuardFile file;
    QString why;
    if (!file.open(key, &why))
        return 0;
    const int id = ::shmget(file.segmentKey(), 0, 0);
    Vellora::SharedByte probe;
    return id != -1 && probe.attach(id) ? *probe.byte() : 0;
}

TEST(SingleInstance, TheSecondRunOfAKeyMeetsTheFirst)
{
    const QString key = QStringLiteral("guard-meets");
    Vellora::Application first;
    Vellora::Application second;
    ASSERT_FALSE(first.isAlreadyRunning(key));
    EXPECT_EQ(byteOf(key), '0');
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

}  // namespace
