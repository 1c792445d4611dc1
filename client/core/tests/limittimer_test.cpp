/*
 * Checks the conversion of a limit in seconds and how the shared timer, on expiry, makes the
 * running event loop return 113.
 */
#include "service/limittimer.h"

#include <QCoreApplication>
#include <QTimer>

#include <climits>

#include <gtest/gtest.h>

using Vellora::LimitTimer;

TEST(LimitTimer, SecondsBecomeMillisecondsWithinWhatATimerTakes)
{
    // Negative limits become 0. 2147483 seconds still fit an int as 2147483000 milliseconds; one
    // second more would overflow and is held at INT_MAX.
    const struct
    {
        int seconds;
        int milliseconds;
    } cases[] = {{20, 20000},       {0, 0}, {1, 1000}, {-5, 0}, {INT_MIN, 0}, {2147483, 2147483000}, {2147484, INT_MAX},
                 {INT_MAX, INT_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(LimitTimer::toMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

TEST(LimitTimer, ExpiryEndsTheEventLoopWith113AndRepeats)
{
    LimitTimer* watchdog = LimitTimer::Instance();
    EXPECT_EQ(watchdog, LimitTimer::Instance());
    EXPECT_FALSE(watchdog->isSingleShot());

    watchdog->start(0);
    EXPECT_EQ(QCoreApplication::exec(), 113);
    EXPECT_EQ(QCoreApplication::exec(), 113);  // still running: fires again
    watchdog->stop();

    // Once stopped, it ends nothing.
    QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
}
