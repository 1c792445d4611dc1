#pragma once

#include <QProcess>

namespace Vellora {

// The run code of an install command's end, as the update runner reports it:
// its exit code (or one of the runner's own, runnerexit.h) and exit status.
int runCodeOfInstall(int exitCode, QProcess::ExitStatus exitStatus);

// The run code of the exit code alone, as the update manager has it: there a
// crash is judged by the code the runner reports, and one that reports 0
// lets the loop go on.
int runCodeOfExitCode(int exitCode);

// The run code once the runner has not started the command, from the one so
// far: a refusal of the runner's own has already set one through its exit.
int runCodeOfFailedStart(int runCodeSoFar);

}  // namespace Vellora
