#include "store/storestamp.h"

#include <QFile>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace Vellora {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

// File times lag the system clock by up to one tick of the kernel's coarse
// clock, at most 10 ms. A file system that keeps whole seconds (or two, as
// FAT does) shows no nanoseconds at all.
std::int64_t clockTickAtMostNs(const StoreStamp& stamp)
{
    const bool wholeSeconds = stamp.modifiedNs % kNsPerSecond == 0 && stamp.changedNs % kNsPerSecond == 0;
    return wholeSeconds ? 2 * kNsPerSecond : 20000000;
}

}  // namespace

StoreStamp StoreStamp::of(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return StoreStamp();
    StoreStamp stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    return stamp;
}

bool StoreStamp::sameAs(const StoreStamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

bool StoreStamp::settledAt(std::int64_t checkedAtNs) const
{
    // A write after checkedAtNs sets the change time to at least checkedAtNs
    // less one tick, later than this stamp's times when they are older still.
    return !exists || std::max(modifiedNs, changedNs) < checkedAtNs - clockTickAtMostNs(*this);
}

std::int64_t systemClockNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

}  // namespace Vellora
