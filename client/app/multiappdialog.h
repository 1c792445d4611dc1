#pragma once

#include "install/commander.h"
#include "fetch/localfile.h"
#include "store/recordbatch.h"
#include "run/runcodes.h"
#include "reply/update.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QTextEdit>

#include <memory>
#include <optional>

class QEvent;
class QPoint;
class QTreeWidgetItem;
class QUrl;
class Ui_DialogUpdate;

namespace Vellora {
class Config;
class Downloader;
class Service;
class Settings;
}  // namespace Vellora

// The update manager: the offered updates of every product version in a
// tree (ignored ones in a group of their own), their release notes, ignore
// choices, a new check, and the installation loop over the checked rows,
// one update at a time in tree order. Closing ends the run with its result.
class MultiAppDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MultiAppDialog(QWidget* parent = nullptr);
    ~MultiAppDialog() override;

    void init(Vellora::Service* service);
    // For a run that ends in the middle of the loop: the install command that
    // runs is waited for, not killed, a download is cancelled, and the
    // records go to the store.
    void finishRunningInstall();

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
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError, const QString& aErrorString);
    void checkSelection();
    void onClose();
    void processError();
    void processOutput();
    void updateExit(int aExitCode, QProcess::ExitStatus aExitStatus);

private slots:
    // The pass after a finished update, from the row after it.
    void nextPass();

private:
    // The tree.
    void initView();
    void updateView(Vellora::Config* config, Vellora::Settings& settings);
    void updateCounter();
    // Loaded once per rebuild of the tree, whatever number of rows show it.
    QIcon productIcon(const QString& iconFile);
    void setWindowIconFrom(const QString& iconFile);
    void showAnswer();
    void rebuildLater();

    // The installation loop.
    void runPass(QTreeWidgetItem* from);
    void endLoop();
    // The loop stops after a failure; a silent run ends here.
    void stopLoop();
    void install();
    void failedToStart();
    // The update's result, and for a new version that succeeded the version reached.
    void recordResult(int aExitCode, bool succeeded);
    void takeOutOfChoice(QTreeWidgetItem* row, const char* colour);
    void appendOutput(const QString& text, const QColor& colour);

    Ui_DialogUpdate* ui;
    Vellora::Service* service = nullptr;
    Vellora::Downloader* downloader;
    QList<Vellora::Update> pendingUpdates;
    Vellora::Update currentUpdate;
    Vellora::Config* currentConfig = nullptr;  // the configuration currentUpdate came with
    Vellora::Commander commander;
    QTreeWidgetItem* installingItem = nullptr;
    QTreeWidgetItem* ignoredItem = nullptr;
    QTextEdit outputView;
    QString errorText;
    int resultCode = Vellora::RunCode::kCanceled;
    int updateCount = 0;
    bool installing = false;
    bool loopRunning = false;                           // from a pass's start until the loop stops or ends
    std::unique_ptr<Vellora::RecordBatch> loopRecords;  // open while the loop runs
    std::optional<Vellora::LocalFile::KeptDownloadPath> keptDownloadPath;  // for the update being worked on
    bool startingCommand = false;                                          // inside the runner's run
    bool passFailed = false;             // the current update failed, perhaps before run returned
    QSet<QString> installedCodes;        // installed by this window: never offered again
    qint64 barTotal = 100;               // the bar's maximum in bytes, before scaling to int
    QHash<QString, QIcon> productIcons;  // by file, for the tree being built
};
