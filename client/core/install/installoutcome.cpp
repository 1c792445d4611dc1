/*
 * Maps the end of an install to a run code, keeping refused packages apart from plain failures.
 */
#include "install/installoutcome.h"

#include "run/runcodes.h"
#include "install/runnerexit.h"

namespace Vellora {

int runCodeOfInstall(int exitCode, QProcess::ExitStatus exitStatus)
{
    // After a crash the exit code means nothing, so the status is judged first.
    if (exitStatus != QProcess::NormalExit)
        return RunCode::kCrashed;
    return runCodeOfExitCode(exitCode);
}

int runCodeOfExitCode(int exitCode)
{
    switch (exitCode) {
    case RunnerExit::kSuccess:
        return RunCode::kSuccess;
    case RunnerExit::kPackageUnverified:
        return RunCode::kBadChecksum;
    case RunnerExit::kSignatureInvalid:
        return RunCode::kBadSignature;
    default:
        return RunCode::kFailed;
    }
}

int runCodeOfFailedStart(int runCodeSoFar)
{
    // Only kCanceled gives way; a refusal's code stays.
    return runCodeSoFar == RunCode::kCanceled ? RunCode::kNotStarted : runCodeSoFar;
}

}  // namespace Vellora
