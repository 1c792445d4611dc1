#pragma once

#include "service/osdetection.h"

#include <QMap>
#include <QObject>
#include <QThreadPool>

namespace Vellora {

// Gathers the system values of many requests on worker threads, a few at a
// time, and hands them back on its own thread in the order asked for: the
// uname each set starts then runs while earlier requests are on their way.
class SystemValuesQueue : public QObject
{
    Q_OBJECT

public:
    explicit SystemValuesQueue(QObject* parent = nullptr);
    ~SystemValuesQueue() override;

    // Gathers the first set now, before the count is known: the next start
    // takes it as its index 0 instead of gathering that one again.
    void begin(const SystemSources& sources = SystemSources());
    // Forgets what an earlier start asked for, then gathers count sets (all
    // but the first when begin came before). Hands nothing back before it
    // returns.
    void start(int count, const SystemSources& sources = SystemSources());
    // Forgets what was asked for; returns once no gathering runs any more.
    void stop();

signals:
    // Once for each index from 0 to count - 1, in that order, unless stopped.
    void gathered(int index, const Vellora::SystemValues& values);

private:
    // Gathers the sets from index first up to, not including, end.
    void gather(int first, int end, const SystemSources& sources);
    void arrived(int fromStart, int index, const Vellora::SystemValues& values);
    // Hands back, in order, what has come of the current start's count.
    void handBack();

    QThreadPool workers;
    int currentStart = 0;
    bool begun = false;  // the first set of the next start is under way
    int count = 0;       // of the current start; none handed back before it
    int nextIndex = 0;
    QMap<int, SystemValues> early;  // arrived before an index below them or the count
};

}  // namespace Vellora
