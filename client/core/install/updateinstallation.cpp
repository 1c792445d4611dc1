/*
 * Takes an update from its package download to its install command and writes the outcome to the
 * store. Downloader and runner signals are passed on as this object's own, except the command's
 * end, which goes through commandEnded() so that it is recorded before finished() is emitted.
 * install() sets the update and configuration that record() reads later, so one install must end
 * before the next begins.
 */
#include "install/updateinstallation.h"

#include "fetch/downloader.h"
#include "install/runnerexit.h"
#include "parameters/config.h"
#include "store/settings.h"

#include <QUrl>

namespace Vellora {

UpdateInstallation::UpdateInstallation(QObject* parent) : QObject(parent), downloader(std::make_unique<Downloader>())
{
    connect(downloader.get(), &Downloader::downloadProgress, this, &UpdateInstallation::downloadProgress);
    connect(downloader.get(), qOverload<const Update&, QNetworkReply::NetworkError, const QString&>(&Downloader::done),
            this, &UpdateInstallation::downloaded);
    connect(&commander, &Commander::processOutput, this, [this] { emit standardOutput(commander.readStdOut()); });
    connect(&commander, &Commander::processError, this, [this] { emit standardError(commander.readStdErr()); });
    connect(&commander, &Commander::updateExit, this, &UpdateInstallation::commandEnded);
}

UpdateInstallation::~UpdateInstallation()
{
    // Nothing that arrives from now on may reach a window that is going.
    commander.disconnect(this);
    cancelUnheard();
}

void UpdateInstallation::download(Update update)
{
    // Worked out anew for each update, once (emplace drops the last one first).
    keptDownloadPath.emplace();
    update.keepResolvedLink();
    downloader->doDownload(QUrl(update.getDownloadLink(), QUrl::TolerantMode), update);
}

bool UpdateInstallation::isDownloading()
{
    return downloader->isDownloading();
}

void UpdateInstallation::cancelDownload()
{
    if (downloader->isDownloading())
        downloader->cancel();
}

bool UpdateInstallation::install(const Update& update, const Config* configuration)
{
    // An install with no download before it needs the directory pinned here; one pinned by
    // download() is kept, so both steps use the same.
    if (!keptDownloadPath)
        keptDownloadPath.emplace();
    installing = update;
    installingFor = configuration;
    // The runner reports its own refusals, and a copy done in the process,
    // before it returns: they are passed on once it has.
    exitWhileStarting.reset();
    starting = true;
    const bool started = commander.run(update);
    starting = false;
    // A refused package, say with -1000, was only noted by commandEnded() during the start; it is
    // recorded and reported here, even when started is false.
    if (exitWhileStarting) {
        record(*exitWhileStarting);
        emit finished(exitWhileStarting->code, exitWhileStarting->status);
    }
    return started;
}

void UpdateInstallation::commandEnded(int exitCode, QProcess::ExitStatus exitStatus)
{
    const Exit exit{exitCode, exitStatus};
    if (starting) {
        exitWhileStarting = exit;
        return;
    }
    record(exit);
    emit finished(exitCode, exitStatus);
}

void UpdateInstallation::waitForFinished()
{
    commander.waitForFinished();
}

void UpdateInstallation::record(const Exit& exit)
{
    // The exit code means nothing after a crash, so the status must be normal as well.
    const bool succeeded = exit.status == QProcess::NormalExit && exit.code == RunnerExit::kSuccess;
    Settings settings;  // the store opened once for both records
    if (succeeded && installing.getTypeEnum() == Update::kNewVersion)
        settings.setNewVersion(installingFor, installingFor->product(), installing.getTargetVersion());
    settings.setUpdate(installing, LocalFile::getPackageLocation(installing), exit.code);
    if (!settings.commit())
        recordsLost = true;
}

void UpdateInstallation::holdRecords()
{
    if (!records)
        records = Settings::openRecordBatch();
}

void UpdateInstallation::endUpdates()
{
    closeRecords();  // in the store before the caller goes on
    keptDownloadPath.reset();
}

void UpdateInstallation::finishForRunEnd()
{
    // The wait comes first and the batch closes last, so an outcome recorded during the wait still
    // gets into it.
    commander.waitForFinished();
    cancelUnheard();
    closeRecords();
}

void UpdateInstallation::closeRecords()
{
    if (!records)
        return;
    records->commit();
    // Asked before the reset, which destroys the batch.
    if (!records->allWritten())
        recordsLost = true;
    records.reset();
}

void UpdateInstallation::cancelUnheard()
{
    // Disconnected first, or the cancel would still emit downloaded(). The connections are made
    // only in the constructor, so a later download would go unheard too.
    downloader->disconnect(this);
    cancelDownload();
}

}  // namespace Vellora
