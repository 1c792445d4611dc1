/*
 * Turns the end of an install command into a run code, testing the exit status first since a
 * crashed process has no meaningful exit code.
 */
#include "installoutcome.h"

#include "runcodes.h"

int runCodeOfInstall(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus != QProcess::NormalExit)
        return RunCode::kCrashed;
    switch (exitCode) {
    case 0:
        return RunCode::kSuccess;
    case -1000:
        return RunCode::kBadChecksum;
    case -2000:
        return RunCode::kBadSignature;
    default:
        return RunCode::kFailed;
    }
}
