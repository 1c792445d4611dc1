#pragma once

#include <QtGlobal>

class QObject;
class QProgressBar;

namespace Vellora {
class Commander;
class Downloader;
}  // namespace Vellora

// What the two install windows share.
namespace InstallWindow {

// The runner's and the downloader's signals to the window's slots of the same names.
void connectToWindow(QObject* window, Vellora::Commander* commander, Vellora::Downloader* downloader);

// Moves the bar to a package download's position. The range is never
// lowered: a total below barTotal (the bar's maximum in bytes) leaves it.
void showProgress(QProgressBar* bar, qint64& barTotal, qint64 bytesReceived, qint64 bytesTotal);

}  // namespace InstallWindow
