#pragma once

#include "installqueue.h"
#include "installwindow.h"
#include "updatetreerows.h"
#include "reply/update.h"
#include "run/runcodes.h"

#include <QNetworkReply>
#include <QProcess>
#include <QTextEdit>

class QEvent;
class QPoint;
class QTreeWidgetItem;
class QUrl;
class Ui_DialogUpdate;

namespace Vellora {
class Config;
class Service;
class Settings;
}  // namespace Vellora

// The update manager: the offered updates of every product version in a
// tree (ignored ones in a group of their own), their release notes, ignore
// choices, a new check, and the installation loop over the checked rows,
// one update at a time in tree order. Closing ends the run with its result.
class MultiAppDialog : public InstallWindow
{
    Q_OBJECT

public:
    explicit MultiAppDialog(QWidget* parent = nullptr);
    ~MultiAppDialog() override;

    void init(Vellora::Service* service);

protected:
    void changeEvent(QEvent* e) override;

public slots:
    void serviceDone();
    void serviceDoneManager();
    void refresh();
    void cancelProgress();
    void contextMenu(const QPoint& pos);
    void openLink(const QUrl& aUrl);
    void updateSelectedUpdate();
    void startInstall();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal) override;
    void downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError,
                      const QString& aErrorString) override;
    void checkSelection();
    void onClose();
    void updateExit(int aExitCode, QProcess::ExitStatus aExitStatus) override;

private:
    // The tree.
    void initView();
    void updateView(Vellora::Config* config, Vellora::Settings& settings);
    void updateCounter();
    void showAnswer();
    void rebuildLater();

    // The installation loop.
    void runPass(QTreeWidgetItem* row);
    // The pass after a finished update, from the row after it.
    void nextPass();
    void endLoop();
    // The loop stops after a failure; a silent run ends here.
    void stopLoop();
    void install(const Vellora::Update& update);
    void failedToStart();
    void takeOutOfChoice(QTreeWidgetItem* row, const char* colour);

    Ui_DialogUpdate* ui;
    Vellora::Service* service = nullptr;
    UpdateTreeRows treeRows;
    InstallQueue queue;
    Vellora::Update currentUpdate;  // of the queue's current row
    QTextEdit outputView;
    QString errorText;
    int resultCode = Vellora::RunCode::kCanceled;
};
