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

    // Forgets what an earlier start asked for, then gathers count sets.
    void start(int count, const SystemSources& sources = SystemSources());
    // Forgets what was asked for; returns once no gathering runs any more.
    void stop();

signals:
    // Once for each index from 0 to count - 1, in that order, unless stopped.
    void gathered(int index, const Vellora::SystemValues& values);

private:
    void arrived(int fromStart, int index, const Vellora::SystemValues& values);

    QThreadPool workers;
    int currentStart = 0;
    int nextIndex = 0;
    QMap<int, SystemValues> early;  // arrived before an index below them
};

}  // namespace Vellora
