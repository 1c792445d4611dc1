#pragma once

#include "runmode.h"

#include <QProcessEnvironment>

namespace Vellora {
class Config;
}

// Qt's window system needs a display, or the platform the user chose; without
// either its default platform aborts the process before main's first check.
bool hasDisplay(const QProcessEnvironment& environment);

// Whether the run shows a window: a message viewer always, any other mode
// unless silent.
bool showsWindow(Vellora::RunMode mode, const Vellora::Config& config);

// Whether a person can see and answer a window: not on the offscreen platform.
bool windowsCanBeSeen();
