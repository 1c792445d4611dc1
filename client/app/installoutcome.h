#pragma once

#include <QProcess>

// The run code of an install command's end, as the update runner reports it:
// its exit code (or the runner's own -1000 and -2000) and exit status.
int runCodeOfInstall(int exitCode, QProcess::ExitStatus exitStatus);
