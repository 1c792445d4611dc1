// What an install command's end means for the run, as tables.
#include "install/installoutcome.h"

#include <gtest/gtest.h>

using Vellora::runCodeOfFailedStart;
using Vellora::runCodeOfInstall;

TEST(RunCodeOfInstall, ExitCodesAndCrashes)
{
    const struct
    {
        int exitCode;
        QProcess::ExitStatus status;
        int runCode;
    } cases[] = {
        {0, QProcess::NormalExit, 0},    {3, QProcess::NormalExit, 104},     {-1, QProcess::NormalExit, 104},
        {-2, QProcess::NormalExit, 104}, {-1000, QProcess::NormalExit, 115}, {-2000, QProcess::NormalExit, 116},
        {11, QProcess::CrashExit, 105},  {0, QProcess::CrashExit, 105},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runCodeOfInstall(c.exitCode, c.status), c.runCode) << c.exitCode << " " << c.status;
}

TEST(RunCodeOfFailedStart, NotStartedUnlessTheRunnerAlreadyToldWhy)
{
    const struct
    {
        int soFar;
        int runCode;
    } cases[] = {
        {103, 106},  // nothing reported yet
        {115, 115},  // the package failed its checksum
        {116, 116},  // or its signature
        {104, 104},  // a copy without two paths
        {0, 0},      // an earlier update of the manager's loop went well
        {106, 106},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runCodeOfFailedStart(c.soFar), c.runCode) << c.soFar;
}
