#include "service/systemvaluesqueue.h"

#include <QCoreApplication>
#include <QStringList>

namespace Vellora {

namespace {

// Starting uname costs a few milliseconds, most of them in the child: a few
// at once keep ahead of the replies without crowding a small machine.
constexpr int kGatheringsAtOnce = 4;

// An environment of its own for one gathering, made from the variables'
// "NAME=value" text. Copies of one process environment share their data, and
// Qt fills that data's text forms lazily without a lock: gatherings on several
// threads that read one shared environment race, and a text can be lost.
QProcessEnvironment environmentFrom(const QStringList& variables)
{
    QProcessEnvironment environment;
    for (const QString& variable : variables) {
        const int equals = variable.indexOf(QLatin1Char('='));
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return environment;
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

void SystemValuesQueue::begin(const SystemSources& sources)
{
    stop();
    begun = true;
    gather(0, 1, sources);
}

void SystemValuesQueue::start(int count, const SystemSources& sources)
{
    const bool firstUnderWay = begun && count > 0;
    if (!firstUnderWay)
        stop();
    begun = false;
    this->count = count;
    gather(firstUnderWay ? 1 : 0, count, sources);
    // The first set may have come before the count; it is handed back from
    // the event loop, as every other.
    QMetaObject::invokeMethod(this, &SystemValuesQueue::handBack, Qt::QueuedConnection);
}

void SystemValuesQueue::stop()
{
    ++currentStart;  // values still on their way are dropped when they arrive
    begun = false;
    count = 0;
    nextIndex = 0;
    early.clear();
    workers.clear();
    workers.waitForDone();
}

void SystemValuesQueue::gather(int first, int end, const SystemSources& sources)
{
    // Read once here, on this thread; each gathering builds its own from the text.
    const QStringList variables = sources.environment.toStringList();
    SystemSources withoutEnvironment = sources;
    withoutEnvironment.environment = QProcessEnvironment();
    for (int index = first; index < end; ++index) {
        workers.start([this, fromStart = currentStart, index, withoutEnvironment, variables] {
            SystemSources own = withoutEnvironment;
            own.environment = environmentFrom(variables);
            const SystemValues values = currentSystemValues(own);
            QMetaObject::invokeMethod(
                this, [this, fromStart, index, values] { arrived(fromStart, index, values); }, Qt::QueuedConnection);
        });
    }
}

void SystemValuesQueue::arrived(int fromStart, int index, const SystemValues& values)
{
    if (fromStart != currentStart)
        return;
    early.insert(index, values);
    handBack();
}

void SystemValuesQueue::handBack()
{
    // A receiver that starts or stops the queue again empties it, which ends this round.
    while (!early.isEmpty() && early.firstKey() == nextIndex && nextIndex < count) {
        const SystemValues next = early.take(nextIndex);
        emit gathered(nextIndex++, next);
    }
}

}  // namespace Vellora
