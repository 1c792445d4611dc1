#pragma once

#include "install/commander.h"
#include "run/runcodes.h"
#include "reply/update.h"

#include <QDialog>
#include <QList>
#include <QNetworkReply>
#include <QProcess>

class Ui_SingleAppDialog;

namespace Vellora {
class Downloader;
class Service;
}  // namespace Vellora

// The progress window of a single-mode -update, -download or -execute run:
// chooses the update, asks the user, downloads the package, runs its install
// command and ends the run with a run code.
class SingleAppDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SingleAppDialog(QWidget* parent = nullptr);
    ~SingleAppDialog() override;

    void init(Vellora::Service* service, bool downloadOnly, bool executeOnly);
    // For a run that ends while the install command runs: waited for, not killed.
    void finishRunningInstall() { commander.waitForFinished(); }

public slots:
    void serviceDone();
    void onDetailsCheck();
    void onCancel();
    void onClose();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError, const QString& aErrorString);
    void processError();
    void processOutput();
    void updateExit(int aExitCode, QProcess::ExitStatus aExitStatus);

private:
    void download();
    void install();
    void showWindowIcon();
    // False when the run ends here: nothing to offer, or the offer was ignored or refused.
    bool chooseUpdate();
    void appendOutput(const QString& text, const QColor& colour);

    Ui_SingleAppDialog* ui;
    Vellora::Service* service = nullptr;
    Vellora::Downloader* downloader;
    QList<Vellora::Update> pendingUpdates;
    Vellora::Update currentUpdate;
    Vellora::Commander commander;
    bool downloadOnly = false;
    bool executeOnly = false;
    int resultCode = Vellora::RunCode::kCanceled;
    bool serving = false;   // serviceDone has taken the answer
    qint64 barTotal = 100;  // the bar's maximum in bytes, before scaling to int
};
