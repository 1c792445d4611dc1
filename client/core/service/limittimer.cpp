/*
 * Keeps one timer for the whole process, created on first use, whose timeout quits the
 * application's event loop.
 */
#include "service/limittimer.h"

#include "run/runcodes.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace Vellora {

LimitTimer* LimitTimer::m_pInstance = nullptr;

LimitTimer* LimitTimer::Instance()
{
    if (!m_pInstance)
        m_pInstance = new LimitTimer;
    return m_pInstance;
}

LimitTimer::LimitTimer()
{
    connect(this, &QTimer::timeout, this, &LimitTimer::exit);
}

int LimitTimer::toMilliseconds(int seconds)
{
    // Widened before multiplying: 3,000,000 seconds make 3,000,000,000, which an int cannot hold,
    // and come out as INT_MAX; negative seconds give 0.
    const long long milliseconds = static_cast<long long>(seconds) * 1000;
    return static_cast<int>(std::clamp<long long>(milliseconds, 0, INT_MAX));
}

void LimitTimer::exit()
{
    QCoreApplication::exit(RunCode::kTimeoutReached);
}

}  // namespace Vellora
