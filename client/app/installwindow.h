#pragma once

#include "install/updateinstallation.h"

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QtGlobal>

class QProgressBar;
class QTextEdit;

namespace Vellora {
class Config;
}  // namespace Vellora

// What the two install windows share: the installation that takes their
// updates through download, install and record, the view of the install
// command's output, the window icon, and the end of a run that comes while
// they work.
class InstallWindow : public QDialog
{
    Q_OBJECT

public:
    // For a run that ends while the window works: the install command is
    // waited for, not killed, a download is cancelled, and the records go
    // to the store.
    void finishRunningInstall() { installation.finishForRunEnd(); }

    // Moves the bar to a package download's position. The range is never
    // lowered: a total below barTotal (the bar's maximum in bytes) leaves it.
    static void showProgress(QProgressBar* bar, qint64& barTotal, qint64 bytesReceived, qint64 bytesTotal);

public slots:
    // What the installation reports, as each window shows it.
    virtual void downloadProgress(qint64 bytesReceived, qint64 bytesTotal) = 0;
    virtual void downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError,
                              const QString& aErrorString) = 0;
    // The outcome is in the store by then.
    virtual void updateExit(int aExitCode, QProcess::ExitStatus aExitStatus) = 0;

protected:
    explicit InstallWindow(QWidget* parent);

    // A silent run shows no window and asks nothing.
    static bool isSilent();

    // The command's output goes to view, standard output in outputColour,
    // standard error in red; shownWithOutput (if any) is shown with it.
    void setOutputView(QTextEdit* view, const QColor& outputColour, QWidget* shownWithOutput = nullptr);
    // The main icon, or else the product's downloaded icon when it has one;
    // null when there is neither.
    static QPixmap productIcon(const Vellora::Config* config);
    // The window's icon and the application's; a null icon keeps the window's.
    void showWindowIcon(const QPixmap& icon);
    // showProgress with the window's own record of the bar's maximum.
    void showDownloadProgress(QProgressBar* bar, qint64 bytesReceived, qint64 bytesTotal);

    Vellora::UpdateInstallation installation;

private:
    void appendOutput(const QString& text, const QColor& colour);

    QTextEdit* outputView = nullptr;
    QWidget* shownWithOutput = nullptr;
    qint64 barTotal = 100;  // the bar's maximum in bytes, before scaling to int
};
