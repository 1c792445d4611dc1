#pragma once

#include "fetch/localfile.h"
#include "install/commander.h"
#include "reply/update.h"
#include "store/recordbatch.h"

#include <QNetworkReply>
#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

namespace Vellora {

class Config;
class Downloader;

// Takes one update at a time through its package download, the package's
// checks and its install command to the record of its outcome in the store,
// and reports the download's progress, the command's output and how each
// step ended. Both install windows drive it; it shows nothing itself.
class UpdateInstallation : public QObject
{
    Q_OBJECT

public:
    explicit UpdateInstallation(QObject* parent = nullptr);
    // A package download still under way is cancelled unheard.
    ~UpdateInstallation() override;

    // Starts the update's package download, which downloaded() ends; for a
    // package fetched before, from inside this call. The update's link and
    // the download directory are worked out once, for its download, install
    // and record.
    void download(Update update);
    bool isDownloading();
    // The download ends through downloaded() with an error.
    void cancelDownload();

    // Checks the package and starts its install command (or does a copy);
    // false when no command was started. finished() reports the end, also of
    // a package the runner refused, never from inside the runner's start.
    // configuration: the one the update came with, whose product a new
    // version that installs moves on.
    bool install(const Update& update, const Config* configuration);
    // Blocks until the install command has ended.
    void waitForFinished();

    // From here on the records of every update are held and reach the store
    // together: a loop over many updates cannot pay for a store write each.
    void holdRecords();
    // Held records go to the store; the next update works out its download
    // directory anew.
    void endUpdates();
    // For a run that ends meanwhile: the command is waited for, not killed,
    // a download is cancelled unheard, and held records go to the store.
    void finishForRunEnd();
    // True once an install record could not be written to the store: the
    // next run would take what was installed for not installed.
    bool lostRecords() const { return recordsLost; }

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloaded(const Vellora::Update& update, QNetworkReply::NetworkError error, const QString& errorString);
    void standardOutput(const QString& text);
    void standardError(const QString& text);
    // The command has ended, or the runner refused the package; the outcome
    // is in the store by then.
    void finished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    struct Exit
    {
        int code;
        QProcess::ExitStatus status;
    };

    void commandEnded(int exitCode, QProcess::ExitStatus exitStatus);
    void record(const Exit& exit);
    void cancelUnheard();
    // Held records go to the store, and the batch with them.
    void closeRecords();

    std::unique_ptr<Downloader> downloader;
    Commander commander;
    Update installing;
    const Config* installingFor = nullptr;
    bool starting = false;                  // inside the runner's start
    std::optional<Exit> exitWhileStarting;  // reported once the start returns
    std::unique_ptr<RecordBatch> records;
    bool recordsLost = false;
    std::optional<LocalFile::KeptDownloadPath> keptDownloadPath;
};

}  // namespace Vellora
