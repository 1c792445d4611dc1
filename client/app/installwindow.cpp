#include "installwindow.h"

#include "run/checkedconnect.h"
#include "install/commander.h"
#include "fetch/downloader.h"
#include "reply/downloadsize.h"

#include <QProgressBar>

namespace InstallWindow {

using Vellora::checkConnected;

void connectToWindow(QObject* window, Vellora::Commander* commander, Vellora::Downloader* downloader)
{
    checkConnected(QObject::connect(commander, SIGNAL(processError()), window, SLOT(processError())), "process error");
    checkConnected(QObject::connect(commander, SIGNAL(processOutput()), window, SLOT(processOutput())),
                   "process output");
    checkConnected(QObject::connect(commander, SIGNAL(updateExit(int, QProcess::ExitStatus)), window,
                                    SLOT(updateExit(int, QProcess::ExitStatus))),
                   "update exit");
    checkConnected(QObject::connect(downloader, SIGNAL(downloadProgress(qint64, qint64)), window,
                                    SLOT(downloadProgress(qint64, qint64))),
                   "download progress");
    checkConnected(QObject::connect(downloader, SIGNAL(done(Vellora::Update, QNetworkReply::NetworkError, QString)),
                                    window, SLOT(downloadDone(Vellora::Update, QNetworkReply::NetworkError, QString))),
                   "download done");
}

void showProgress(QProgressBar* bar, qint64& barTotal, qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal < barTotal)
        return;
    barTotal = bytesTotal;
    const BarPosition position = barPosition(bytesReceived, bytesTotal);
    bar->setRange(0, position.maximum);
    bar->setValue(position.value);
}

}  // namespace InstallWindow
