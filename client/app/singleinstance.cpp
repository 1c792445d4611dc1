#include "singleinstance.h"

#include "instanceguard.h"
#include "run/logging.h"
#include "run/runcodes.h"
#include "segmentholder.h"

#include <QCoreApplication>

namespace Vellora {

namespace {

constexpr int kTickMilliseconds = 500;

// The shared byte under the segment's lock, for one read or write; null
// when this run holds no segment or cannot take the lock.
class LockedByte
{
public:
    explicit LockedByte(QSharedMemory& memory) : memory(memory), locked(memory.lock()) {}
    ~LockedByte()
    {
        if (locked)
            memory.unlock();
    }
    LockedByte(const LockedByte&) = delete;
    LockedByte& operator=(const LockedByte&) = delete;

    char* get() const { return locked ? static_cast<char*>(memory.data()) : nullptr; }

private:
    QSharedMemory& memory;
    const bool locked;
};

}  // namespace

SingleInstance::SingleInstance()
{
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { tick(); });
}

bool SingleInstance::isAlreadyRunning(const QString& key)
{
    sharedMemory.setKey(key);
    if (sharedMemory.create(1, QSharedMemory::ReadWrite)) {
        startGuard();
        return false;
    }
    // Only an existing segment means another run; anything else (an
    // unwritable temporary directory, no System V memory) leaves this run
    // without the guard rather than ending it as if another run were there.
    if (sharedMemory.error() != QSharedMemory::AlreadyExists) {
        Logging() << "Running without the single-instance check:" << sharedMemory.errorString();
        return false;
    }
    sharedMemory.attach(QSharedMemory::ReadWrite);
    switch (segmentHolder(sharedMemory)) {
    case SegmentHolder::AnotherUser:
        // Its byte could stop or end our runs at another user's will.
        Logging() << "Running without the single-instance check: the segment belongs to another user";
        leave();
        return false;
    case SegmentHolder::NoOtherRun:
        // A run that was killed cannot have left its state for us to obey.
        Logging() << "Taking over the single-instance segment of a run that has ended";
        startGuard();
        return false;
    case SegmentHolder::AnotherRun:
        break;
    }
    timer.start(kTickMilliseconds);
    return true;
}

void SingleInstance::startGuard()
{
    const LockedByte byte(sharedMemory);
    if (byte.get())
        *byte.get() = InstanceGuard::kCreated;
    timer.start(kTickMilliseconds);
}

bool SingleInstance::isHidden()
{
    const LockedByte byte(sharedMemory);
    return byte.get() && *byte.get() == InstanceGuard::kHidden;
}

void SingleInstance::killOther()
{
    const LockedByte byte(sharedMemory);
    if (!byte.get())
        return;
    *byte.get() = InstanceGuard::kQuitRequest;
    requestTicks = InstanceGuard::kRequestTicks;
}

void SingleInstance::tick()
{
    const LockedByte byte(sharedMemory);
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
    if (sharedMemory.isAttached())
        sharedMemory.detach();
}

}  // namespace Vellora
