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
// Our own runs change the segment only under the guard file's lock, so it
// goes away while we look only when something else removes it.
constexpr int kJoinAttempts = 5;
constexpr useconds_t kJoinPauseMicroseconds = 20000;

const char kWithoutGuard[] = "Running without the single-instance check:";
const char kAnotherUsers[] = "the segment belongs to another user";
const char kAnotherPrograms[] = "the segment at the guard's key is another program's";

void logLockedGuard(const GuardFile& file)
{
    Logging() << kWithoutGuard << file.path() + QStringLiteral(": locked by another process");
}

bool isGone(int error)
{
    return error == ENOENT || error == EINVAL || error == EIDRM;
}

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
    if (!lock.held()) {
        logLockedGuard(guardFile);
        return false;
    }
    const std::optional<key_t> segmentKey = guardFile.segmentKey(&why);
    if (!segmentKey) {
        Logging() << kWithoutGuard << why;
        return false;
    }
    Join joined = Join::GoneMeanwhile;
    for (int attempt = 0; attempt < kJoinAttempts && joined == Join::GoneMeanwhile; ++attempt) {
        if (attempt > 0)
            ::usleep(kJoinPauseMicroseconds);
        joined = join(*segmentKey);
    }
    if (joined == Join::GoneMeanwhile)
        Logging() << kWithoutGuard << "the segment keeps going away";
    if (joined == Join::Alone || joined == Join::BesideARun)
        timer.start(kTickMilliseconds);
    return joined == Join::BesideARun;
}

SingleInstance::Join SingleInstance::join(key_t key)
{
    if (memory.create(key)) {
        *memory.byte() = InstanceGuard::kCreated;
        return Join::Alone;
    }
    return errno == EEXIST ? joinExisting(key) : notJoined(errno);
}

SingleInstance::Join SingleInstance::joinExisting(key_t key)
{
    const uid_t user = ::geteuid();
    const int id = ::shmget(key, 0, 0);
    const std::optional<SegmentStatus> found = id == -1 ? std::nullopt : segmentStatus(id);
    if (!found)
        return notJoined(errno);
    // Its byte could stop or end our runs at another user's will, or be
    // another program's: we do not even attach to it.
    const SegmentHolder before = segmentHolder(*found, false, user);
    if (before == SegmentHolder::AnotherUser || before == SegmentHolder::NotAGuard)
        return passedOver(before);
    const std::optional<SegmentStatus> attached = memory.attach(id) ? segmentStatus(id) : std::nullopt;
    const int error = errno;
    const SegmentHolder holder = attached ? segmentHolder(*attached, true, user) : SegmentHolder::AnotherUser;
    if (holder == SegmentHolder::AnotherRun)
        return Join::BesideARun;
    if (holder == SegmentHolder::NoOtherRun) {
        // A run that was killed cannot have left its state for us to obey.
        Logging() << "Taking over the single-instance segment of a run that has ended";
        *memory.byte() = InstanceGuard::kCreated;
        return Join::Alone;
    }
    memory.leave();
    return attached ? passedOver(holder) : notJoined(error);
}

SingleInstance::Join SingleInstance::passedOver(SegmentHolder holder)
{
    return unguarded(holder == SegmentHolder::AnotherUser ? kAnotherUsers : kAnotherPrograms);
}

SingleInstance::Join SingleInstance::notJoined(int error)
{
    if (isGone(error))
        return Join::GoneMeanwhile;
    if (error == EACCES)
        return unguarded(kAnotherUsers);
    return unguarded(std::strerror(error));
}

SingleInstance::Join SingleInstance::unguarded(const char* why)
{
    Logging() << kWithoutGuard << why;
    return Join::Unguarded;
}

char* SingleInstance::lockedByte(std::optional<GuardLock>& lock)
{
    if (!memory.byte())
        return nullptr;
    lock.emplace(guardFile);
    if (lock->held())
        return memory.byte();
    logLockedGuard(guardFile);
    timer.stop();
    memory.leave();  // as at the end of the run
    return nullptr;
}

bool SingleInstance::isHidden()
{
    std::optional<GuardLock> lock;
    const char* const byte = lockedByte(lock);
    return byte && *byte == InstanceGuard::kHidden;
}

void SingleInstance::killOther()
{
    std::optional<GuardLock> lock;
    char* const byte = lockedByte(lock);
    if (!byte)
        return;
    *byte = InstanceGuard::kQuitRequest;
    requestTicks = InstanceGuard::kRequestTicks;
}

void SingleInstance::tick()
{
    std::optional<GuardLock> lock;
    char* const byte = lockedByte(lock);
    if (!byte)
        return;
    const InstanceGuard::Tick outcome = InstanceGuard::tick(*byte, visible, requestTicks);
    if (outcome.write)
        *byte = outcome.write;
    if (outcome.quit)
        QCoreApplication::exit(RunCode::kAnotherInstance);
}

void SingleInstance::leave()
{
    timer.stop();
    if (!memory.byte())
        return;
    // Detached even when the lock stays another's past its bound: a run that
    // ends keeps no segment.
    const GuardLock lock(guardFile);
    memory.leave();
}

}  // namespace Vellora
