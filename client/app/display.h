#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace Vellora {
class Config;
}

// Qt's window system needs a display, or the platform the user chose; without
// either its default platform aborts the process before main's first check.
bool hasDisplay(const QProcessEnvironment& environment);

// Whether the run shows a window: a message viewer always, any other mode
// unless silent.
bool showsWindow(const QString& mode, const Vellora::Config& config);

// Whether a person can see and answer a window: not on the offscreen platform.
bool windowsCanBeSeen();
