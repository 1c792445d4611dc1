/*
 * Decides about windows from three sources: the environment, the run's mode and settings, and the
 * platform Qt has loaded.
 */
#include "display.h"

#include "parameters/config.h"

#include <QGuiApplication>

bool hasDisplay(const QProcessEnvironment& environment)
{
    // One non-empty variable is enough; one set to empty text counts as missing.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!environment.value(QString::fromLatin1(name)).isEmpty())
            return true;
    }
    return false;
}

bool showsWindow(Vellora::RunMode mode, const Vellora::Config& config)
{
    return mode == Vellora::RunMode::Messages || !config.isSilent();
}

bool windowsCanBeSeen()
{
    // The platform name is empty until a QGuiApplication exists, so ask only after making one.
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}
