// A crashed install command: the single-update window ends with 105 whatever
// the runner reports; the update manager goes by the reported code alone, so
// a crash reported with 0 lets its loop go on to the next row.
#include "install/installoutcome.h"

#include <gtest/gtest.h>

TEST(CrashedInstall, TheWindowEndsWith105AndTheManagerGoesByTheReportedCode)
{
    const struct
    {
        int reported;
        int window;
        int manager;
    } cases[] = {
        {11, 105, 104},     // killed by SIGSEGV: the signal's number
        {9, 105, 104},      // SIGKILL
        {0, 105, 0},        // the next row installs
        {-1000, 105, 115},  // the runner's own codes keep their meaning
        {-2000, 105, 116},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vellora::runCodeOfInstall(c.reported, QProcess::CrashExit), c.window) << c.reported;
        EXPECT_EQ(Vellora::runCodeOfExitCode(c.reported), c.manager) << c.reported;
    }
}
