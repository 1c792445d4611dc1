#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

// The one deadline of every wait on a condition in the tests. It is generous
// on purpose: reaching it means the condition never came, not that the
// machine was slow. VE_TEST_TIME_SCALE (a number above 0, default 1)
// stretches it, and every other test time-out derived from it, on a machine
// slower than any we know.
inline double testTimeScale()
{
    const char* text = std::getenv("VE_TEST_TIME_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    return (*end == '\0' && scale > 0.0) ? scale : 1.0;
}

// base (60 s unless a caller needs more) stretched by VE_TEST_TIME_SCALE.
inline std::chrono::milliseconds testDeadline(std::chrono::milliseconds base = std::chrono::seconds(60))
{
    return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(base.count()) * testTimeScale()));
}

// Polls condition until it holds or testDeadline() has passed; true when it
// held. For threads of our own and devices; Qt tests wait through
// QTest::qWaitFor(condition, testDeadlineMs()) so that events are delivered.
template <typename Condition>
bool waitUntilDeadline(Condition condition, std::chrono::milliseconds deadline = testDeadline())
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// testDeadline() in milliseconds as Qt's waits take them.
inline int testDeadlineMs(std::chrono::milliseconds base = std::chrono::seconds(60))
{
    return static_cast<int>(testDeadline(base).count());
}

// The watchdog time-out (-to) of every client run that is not about the
// watchdog: far above any run's work, so that only a run that never ends
// meets it. testing/testdeadline.py gives the Python tests the same.
inline int testWatchdogSeconds()
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(testDeadline(std::chrono::seconds(300))).count());
}

// How long a test lets a program run before it kills it: beyond the
// watchdog, so that a client run that never ends shows the watchdog's code.
inline int testRunLimitMs()
{
    return testWatchdogSeconds() * 1000 + testDeadlineMs();
}
