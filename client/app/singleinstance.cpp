// The single-instance guard of the application object.
#include "application.h"
#include "run/checkedconnect.h"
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

bool Application::isAlreadyRunning(const QString& key)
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
        leaveInstanceGuard();
        return false;
    case SegmentHolder::NoOtherRun:
        // A run that was killed cannot have left its state for us to obey.
        Logging() << "Taking over the single-instance segment of a run that has ended";
        startGuard();
        return false;
    case SegmentHolder::AnotherRun:
        break;
    }
    startTick();
    return true;
}

void Application::startGuard()
{
    const LockedByte byte(sharedMemory);
    if (byte.get())
        *byte.get() = InstanceGuard::kCreated;
    startTick();
}

bool Application::isHidden()
{
    const LockedByte byte(sharedMemory);
    return byte.get() && *byte.get() == InstanceGuard::kHidden;
}

void Application::killOther()
{
    const LockedByte byte(sharedMemory);
    if (!byte.get())
        return;
    *byte.get() = InstanceGuard::kQuitRequest;
    requestTicks = InstanceGuard::kRequestTicks;
}

void Application::killMeOrNot()
{
    const LockedByte byte(sharedMemory);
    if (!byte.get())
        return;
    const InstanceGuard::Tick tick = InstanceGuard::tick(*byte.get(), visible, requestTicks);
    if (tick.write)
        *byte.get() = tick.write;
    if (tick.quit)
        QCoreApplication::exit(RunCode::kAnotherInstance);
}

void Application::startTick()
{
    checkConnected(connect(&timer, SIGNAL(timeout()), this, SLOT(killMeOrNot()), Qt::UniqueConnection),
                   "tick to killMeOrNot");
    timer.start(kTickMilliseconds);
}

// The children that the end of a run starts may be veclient runs of the same
// key: they must not find this ending run's byte.
void Application::leaveInstanceGuard()
{
    timer.stop();
    if (sharedMemory.isAttached())
        sharedMemory.detach();
}

}  // namespace Vellora
