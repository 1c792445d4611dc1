#include "service/systemvaluesqueue.h"

#include <QCoreApplication>

namespace Vellora {

namespace {

// Starting uname costs a few milliseconds, most of them in the child: a few
// at once keep ahead of the replies without crowding a small machine.
constexpr int kGatheringsAtOnce = 4;

// The same sources with an environment of their own. Copies of one process
// environment share their data, and the settings library fills that data's
// text forms lazily without a lock: gatherings on several threads that read
// one shared environment race, and a text can be lost.
SystemSources unsharedSources(const SystemSources& sources)
{
    SystemSources own = sources;
    own.environment = QProcessEnvironment();
    for (const QString& name : sources.environment.keys())
        own.environment.insert(name, sources.environment.value(name));
    return own;
}

}  // namespace

SystemValuesQueue::SystemValuesQueue(QObject* parent) : QObject(parent)
{
    workers.setMaxThreadCount(kGatheringsAtOnce);
    // No gathering may outlive the event loop that takes its values.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &SystemValuesQueue::stop);
}

SystemValuesQueue::~SystemValuesQueue()
{
    stop();
}

void SystemValuesQueue::start(int count, const SystemSources& sources)
{
    stop();
    for (int index = 0; index < count; ++index) {
        workers.start([this, fromStart = currentStart, index, sources = unsharedSources(sources)] {
            const SystemValues values = currentSystemValues(sources);
            QMetaObject::invokeMethod(
                this, [this, fromStart, index, values] { arrived(fromStart, index, values); }, Qt::QueuedConnection);
        });
    }
}

void SystemValuesQueue::stop()
{
    ++currentStart;  // values still on their way are dropped when they arrive
    nextIndex = 0;
    early.clear();
    workers.clear();
    workers.waitForDone();
}

void SystemValuesQueue::arrived(int fromStart, int index, const SystemValues& values)
{
    if (fromStart != currentStart)
        return;
    early.insert(index, values);
    // A receiver that starts or stops the queue again empties it, which ends this round.
    while (!early.isEmpty() && early.firstKey() == nextIndex) {
        const SystemValues next = early.take(nextIndex);
        emit gathered(nextIndex++, next);
    }
}

}  // namespace Vellora
