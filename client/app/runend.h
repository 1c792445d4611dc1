#pragma once

#include "runmode.h"

namespace Vellora {

// The last steps of every run that reaches the application object, once its
// run code is known: the -exec command, the enforced message run and the
// last log line.
class RunEnd
{
public:
    explicit RunEnd(RunMode mode) : mode(mode) {}

    // Takes those steps that the run parameters ask for; returns code.
    int finish(int code) const;

private:
    void launchExecCommand(int code) const;
    void enforceMessages() const;

    RunMode mode;
};

}  // namespace Vellora
