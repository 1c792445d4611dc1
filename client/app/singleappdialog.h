#pragma once

#include "installwindow.h"
#include "reply/update.h"
#include "run/runcodes.h"

#include <QNetworkReply>
#include <QProcess>

class Ui_SingleAppDialog;

namespace Vellora {
class Service;
}  // namespace Vellora

// The progress window of a single-mode -update, -download or -execute run:
// chooses the update, asks the user, downloads the package, runs its install
// command and ends the run with a run code.
class SingleAppDialog : public InstallWindow
{
    Q_OBJECT

public:
    explicit SingleAppDialog(QWidget* parent = nullptr);
    ~SingleAppDialog() override;

    void init(Vellora::Service* service, bool downloadOnly, bool executeOnly);

public slots:
    void serviceDone();
    void onDetailsCheck();
    void onCancel();
    void onClose();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal) override;
    void downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError,
                      const QString& aErrorString) override;
    void updateExit(int aExitCode, QProcess::ExitStatus aExitStatus) override;

private:
    void download();
    void install(const Vellora::Update& update);
    // False when the run ends here: nothing to offer, or the offer was ignored or refused.
    bool chooseUpdate();

    Ui_SingleAppDialog* ui;
    Vellora::Service* service = nullptr;
    Vellora::Update currentUpdate;
    bool downloadOnly = false;
    bool executeOnly = false;
    int resultCode = Vellora::RunCode::kCanceled;
    bool serving = false;  // serviceDone has taken the answer
};
