#include "singleinstance.h"

#include "instanceguard.h"
#include "run/logging.h"
#include "run/runcodes.h"
#include "segmentholder.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <sys/shm.h>
#include <unistd.h>

namespace Vellora {

namespace {

constexpr int kTickMilliseconds = 500;
// Our own runs change the segment only under the guard file's lock, so only
// another user's segment of the same number can go away while we look.
constexpr int kJoinAttempts = 5;
constexpr useconds_t kJoinPauseMicroseconds = 20000;

const char kWithoutGuard[] = "Running without the single-instance check:";

bool isGone(int error)
{
    return error == ENOENT || error == EINVAL || error == EIDRM;
}

// The shared byte under the guard file's lock, for one read or write; null
// when this run holds no segment.
class LockedByte
{
public:
    LockedByte(const GuardFile& file, const SharedByte& memory) : lock(file), byte(memory.byte()) {}

    char* get() const { return byte; }

private:
    const GuardLock lock;
    char* const byte;
};

}  // namespace

SingleInstance::SingleInstance()
{
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { tick(); });
}

bool SingleInstance::isAlreadyRunning(const QString& key)
{
    // Anything that leaves no guard possible (no folder of ours, no System V
    // memory) leaves this run without it rather than ending it as if another
    // run were there.
    QString why;
    if (!guardFile.open(key, &why)) {
        Logging() << kWithoutGuard << why;
        return false;
    }
    const GuardLock lock(guardFile);
    Join joined = Join::GoneMeanwhile;
    for (int attempt = 0; attempt < kJoinAttempts && joined == Join::GoneMeanwhile; ++attempt) {
        if (attempt > 0)
            ::usleep(kJoinPauseMicroseconds);
        joined = join();
    }
    if (joined == Join::GoneMeanwhile)
        Logging() << kWithoutGuard << "the segment keeps going away";
    if (joined == Join::Alone || joined == Join::BesideARun)
        timer.start(kTickMilliseconds);
    return joined == Join::BesideARun;
}

SingleInstance::Join SingleInstance::join()
{
    if (memory.create(guardFile.segmentKey())) {
        *memory.byte() = InstanceGuard::kCreated;
        return Join::Alone;
    }
    return errno == EEXIST ? joinExisting() : notJoined(errno);
}

SingleInstance::Join SingleInstance::joinExisting()
{
    const uid_t user = ::geteuid();
    const int id = ::shmget(guardFile.segmentKey(), 0, 0);
    const std::optional<SegmentStatus> found = id == -1 ? std::nullopt : segmentStatus(id);
    if (!found)
        return notJoined(errno);
    // Its byte could stop or end our runs at another user's will: we do not
    // even attach to it.
    if (segmentHolder(found->owner, found->creator, found->attachments, false, user) == SegmentHolder::AnotherUser)
        return anotherUsers();
    const std::optional<SegmentStatus> attached = memory.attach(id) ? segmentStatus(id) : std::nullopt;
    const int error = errno;
    switch (attached ? segmentHolder(attached->owner, attached->creator, attached->attachments, true, user)
                     : SegmentHolder::AnotherUser) {
    case SegmentHolder::AnotherRun:
        return Join::BesideARun;
    case SegmentHolder::NoOtherRun:
        // A run that was killed cannot have left its state for us to obey.
        Logging() << "Taking over the single-instance segment of a run that has ended";
        *memory.byte() = InstanceGuard::kCreated;
        return Join::Alone;
    case SegmentHolder::AnotherUser:
        break;
    }
    memory.leave();
    return attached ? anotherUsers() : notJoined(error);
}

SingleInstance::Join SingleInstance::notJoined(int error)
{
    if (isGone(error))
        return Join::GoneMeanwhile;
    if (error == EACCES)
        return anotherUsers();
    Logging() << kWithoutGuard << std::strerror(error);
    return Join::Unguarded;
}

SingleInstance::Join SingleInstance::anotherUsers()
{
    Logging() << kWithoutGuard << "the segment belongs to another user";
    return Join::Unguarded;
}

bool SingleInstance::isHidden()
{
    const LockedByte byte(guardFile, memory);
    return byte.get() && *byte.get() == InstanceGuard::kHidden;
}

void SingleInstance::killOther()
{
    const LockedByte byte(guardFile, memory);
    if (!byte.get())
        return;
    *byte.get() = InstanceGuard::kQuitRequest;
    requestTicks = InstanceGuard::kRequestTicks;
}

void SingleInstance::tick()
{
    const LockedByte byte(guardFile, memory);
    if (!byte.get())
        return;
    const InstanceGuard::Tick outcome = InstanceGuard::tick(*byte.get(), visible, requestTicks);
    if (outcome.write)
        *byte.get() = outcome.write;
    if (outcome.quit)
        QCoreApplication::exit(RunCode::kAnotherInstance);
}

void SingleInstance::leave()
{
    timer.stop();
    const GuardLock lock(guardFile);
    memory.leave();
}

}  // namespace Vellora
