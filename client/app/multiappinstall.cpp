// The update manager's installation loop: the checked rows, one at a time
// in tree order, each downloaded, installed by its command and recorded.
#include "multiappdialog.h"

#include "parameters/config.h"
#include "fetch/downloader.h"
#include "install/installoutcome.h"
#include "installwindow.h"
#include "fetch/localfile.h"
#include "run/logging.h"
#include "run/runcodes.h"
#include "install/runnerexit.h"
#include "store/settings.h"

#include "ui_multiappdialog.h"

#include <QMessageBox>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QUrl>

using Vellora::Config;

namespace {

// A row must match both flags, so one that is unchecked or disabled is passed over.
const QTreeWidgetItemIterator::IteratorFlags kChoosable =
    QTreeWidgetItemIterator::Checked | QTreeWidgetItemIterator::Enabled;

bool isSilent()
{
    return Config::Instance()->isSilent();
}

}  // namespace

// With no row to choose, the iterator yields null and runPass goes straight to endLoop.
void MultiAppDialog::startInstall()
{
    runPass(*QTreeWidgetItemIterator(ui->treeUpdate, kChoosable));
}

// Relies on takeOutOfChoice having run on installingItem: that row no longer matches kChoosable,
// so the iterator built on it moves on to the next checked row, or to null after the last one.
void MultiAppDialog::nextPass()
{
    // Rows before this one are done or unchecked: no walk from the top.
    runPass(*QTreeWidgetItemIterator(installingItem, kChoosable));
}

// Starts one update and returns; the rest follows from callbacks. The downloader's result comes to
// downloadDone, which calls install, and the command's end comes to updateExit, which queues
// nextPass or stops the loop. A null row means that nothing is left to do.
void MultiAppDialog::runPass(QTreeWidgetItem* row)
{
    ui->labelProgress->show();
    ui->toolCancel->show();
    ui->progressBar->show();
    ui->pshUpdate->hide();
    ui->pshCheck->hide();
    ui->progressBar->setValue(0);
    // install takes the first entry of this list, so a leftover from an earlier pass would be
    // installed in place of this row's update.
    pendingUpdates.clear();
    installing = false;
    ui->treeUpdate->clearSelection();
    if (!row) {
        endLoop();
        return;
    }
    // Set before the download starts, because stopLoop does nothing while this is false and a
    // failed download would then not end a silent run.
    loopRunning = true;
    if (!loopRecords)
        loopRecords = Vellora::Settings::openRecordBatch();
    // Worked out anew for each update, once (emplace drops the last one first).
    keptDownloadPath.emplace();
    Vellora::Logging() << row->text(0);
    installingItem = row;
    row->setSelected(true);
    currentUpdate = row->data(0, Qt::UserRole).value<Vellora::Update>();
    currentUpdate.keepResolvedLink();  // for its download, install and record
    currentConfig = row->data(0, Qt::UserRole + 1).value<Config*>();
    ui->labelProgress->setText(tr("Downloading update %1 ...").arg(currentUpdate.getTitle()));
    downloader->doDownload(QUrl(currentUpdate.getDownloadLink(), QUrl::TolerantMode), currentUpdate);
}

// Reached when no checked row is left. An empty errorText counts as success, also when no row was
// checked at the start.
void MultiAppDialog::endLoop()
{
    loopRecords.reset();  // in the store before the loop says it is done
    keptDownloadPath.reset();
    QCoreApplication::processEvents();
    ui->toolCancel->hide();
    ui->progressBar->hide();
    ui->pshCheck->show();
    if (errorText.isEmpty()) {
        resultCode = Vellora::RunCode::kSuccess;
        ui->labelProgress->setText(tr("All updates have been installed successfully"));
    } else {
        ui->labelProgress->setText(errorText);
    }
    QCoreApplication::processEvents();
    loopRunning = false;
    checkSelection();
    if (isSilent())
        QCoreApplication::exit(resultCode);
}

void MultiAppDialog::stopLoop()
{
    // A failure reported when no loop runs, or after it has stopped, must not end a silent run a
    // second time.
    if (!loopRunning)
        return;
    loopRunning = false;
    loopRecords.reset();
    keptDownloadPath.reset();
    checkSelection();
    if (isSilent())
        QCoreApplication::exit(resultCode);
}

// The order matters: the running command is waited for first, the downloader is disconnected
// before the cancel so that its signals no longer reach this window, and the batch of records is
// closed last.
void MultiAppDialog::finishRunningInstall()
{
    commander.waitForFinished();
    downloader->disconnect(this);
    if (downloader->isDownloading())
        downloader->cancel();
    loopRecords.reset();
}

void MultiAppDialog::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown total (-1) or a smaller package leaves the bar.
    InstallWindow::showProgress(ui->progressBar, barTotal, bytesReceived, bytesTotal);
}

void MultiAppDialog::downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError,
                                  const QString& aErrorString)
{
    // An update that arrives while another is being installed only waits in the list.
    pendingUpdates.append(aUpdate);
    ui->progressBar->hide();
    ui->toolCancel->hide();
    if (aError != QNetworkReply::NoError) {
        ui->pshUpdate->show();
        ui->pshCheck->show();
        ui->labelProgress->setText(aErrorString);
        if (isSilent())
            resultCode = Vellora::RunCode::kDownloadError;
        stopLoop();
        return;
    }
    if (!installing)
        install();
}

void MultiAppDialog::cancelProgress()
{
    // Only a download can be cancelled here; a command that is already running goes on.
    if (downloader->isDownloading())
        downloader->cancel();
}

void MultiAppDialog::install()
{
    installing = true;
    outputView.clear();
    // The list must not be empty here; downloadDone has just appended to it.
    currentUpdate = pendingUpdates.takeFirst();
    ui->labelProgress->setText(tr("Installing update \"%1\"").arg(currentUpdate.getTitle()));
    // The runner reports its own refusals, and a copy done in the process,
    // through updateExit before it returns.
    passFailed = false;
    // While this is set, updateExit only notes a failure in passFailed. The loop is then stopped
    // below, once run has returned, and not from inside the call.
    startingCommand = true;
    const bool started = commander.run(currentUpdate);
    startingCommand = false;
    if (!started)
        failedToStart();
    else if (passFailed)
        stopLoop();
}

// The command never ran, so nothing is recorded for this update; its row turns red and the loop
// stops, leaving later rows checked.
void MultiAppDialog::failedToStart()
{
    const QString text = tr("Unable to execute the command!");
    takeOutOfChoice(installingItem, "red");
    if (isSilent())
        Vellora::Logging() << currentUpdate.getTitle() << "Unable to execute the command!";
    else
        QMessageBox::critical(this, currentUpdate.getTitle(), tr("Update failed:<br>%1").arg(text), QMessageBox::Ok);
    installing = false;
    ui->labelProgress->show();
    ui->labelProgress->setText(text);
    errorText = text;
    resultCode = Vellora::runCodeOfFailedStart(resultCode);
    stopLoop();
}

void MultiAppDialog::updateExit(int aExitCode, QProcess::ExitStatus aExitStatus)
{
    const QString title = currentUpdate.getTitle();
    bool succeeded = false;
    if (aExitStatus != QProcess::NormalExit) {
        Vellora::Logging() << title << "crashed!";
    } else if (aExitCode != Vellora::RunnerExit::kSuccess) {
        ui->pshUpdate->show();
        ui->pshCheck->show();
        ui->labelProgress->setText(tr("Update '%1' failed with error %2").arg(title, QString::number(aExitCode)));
        Vellora::Logging() << title << "update failed - ErrorCode " << aExitCode;
    } else {
        ui->labelProgress->setText(tr("Update '%1' installed successfully").arg(title));
        Vellora::Logging() << title << " updated successfully!";
        installedCodes.insert(currentUpdate.getCode());
        succeeded = true;
    }
    // Recorded before the next pass starts, since runPass replaces currentUpdate and
    // currentConfig.
    recordResult(aExitCode, succeeded);
    // Must come before nextPass, which would otherwise find this row still checked and install it
    // again.
    takeOutOfChoice(installingItem, succeeded ? "green" : "red");
    installing = false;
    adjustSize();

    // The run code made from the exit code decides whether the loop goes on.
    const int runCode = Vellora::runCodeOfExitCode(aExitCode);
    if (runCode == Vellora::RunCode::kSuccess) {
        // From the event loop: a run of cached packages must not nest.
        QTimer::singleShot(0, this, &MultiAppDialog::nextPass);
        return;
    }
    // The label's text is kept as the error because endLoop shows errorText in place of the
    // success message.
    errorText = ui->labelProgress->text();
    resultCode = runCode;
    passFailed = true;
    // A command that ends later, from the event loop, has no install call waiting to stop the
    // loop, so it is stopped here.
    if (!startingCommand)
        stopLoop();
}

// A failed update is recorded too, with its exit code. Only a successful kNewVersion update also
// moves the product's stored version.
void MultiAppDialog::recordResult(int aExitCode, bool succeeded)
{
    Vellora::Settings settings;  // the store opened once for both records
    // The product of the update's own row, whichever product the run names.
    if (succeeded && currentUpdate.getTypeEnum() == Vellora::Update::kNewVersion)
        settings.setNewVersion(currentConfig, currentConfig->product(), currentUpdate.getTargetVersion());
    settings.setUpdate(currentUpdate, Vellora::LocalFile::getDownloadLocation(currentUpdate.getDownloadLink()),
                       aExitCode);
}

// Clearing the check mark and all flags keeps the row out of kChoosable and stops the user from
// checking it again.
void MultiAppDialog::takeOutOfChoice(QTreeWidgetItem* row, const char* colour)
{
    row->setForeground(0, QColor(QLatin1String(colour)));
    row->setCheckState(0, Qt::Unchecked);
    row->setFlags(Qt::NoItemFlags);
}

void MultiAppDialog::appendOutput(const QString& text, const QColor& colour)
{
    // The colour applies to text added afterwards, so it is set before the append.
    outputView.setTextColor(colour);
    outputView.append(text);
    outputView.show();
}

void MultiAppDialog::processError()
{
    appendOutput(commander.readStdErr(), Qt::red);
}

void MultiAppDialog::processOutput()
{
    appendOutput(commander.readStdOut(), Qt::darkBlue);
}
