#include "multiappdialog.h"

#include "browserlink.h"
#include "fetch/localfile.h"
#include "install/installoutcome.h"
#include "install/runnerexit.h"
#include "parameters/config.h"
#include "run/logging.h"
#include "run/runcodes.h"
#include "service/vellora_service.h"
#include "store/settings.h"
#include "updatetree.h"

#include "ui_multiappdialog.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QUrl>

using Vellora::Config;

MultiAppDialog::MultiAppDialog(QWidget* parent) : InstallWindow(parent), ui(new Ui_DialogUpdate)
{
    ui->setupUi(this);
    outputView.hide();
    setOutputView(&outputView, Qt::darkBlue);
    ui->labelProgress->hide();
    ui->toolCancel->hide();
    ui->progressBar->hide();
    connect(ui->pshCheck, &QPushButton::clicked, this, &MultiAppDialog::refresh);
    connect(ui->pshUpdate, &QPushButton::clicked, this, &MultiAppDialog::startInstall);
    connect(ui->toolCancel, &QToolButton::clicked, this, &MultiAppDialog::cancelProgress);
    connect(ui->treeUpdate, &QTreeWidget::itemSelectionChanged, this, &MultiAppDialog::updateSelectedUpdate);
    connect(ui->treeUpdate, &QTreeWidget::itemChanged, this, &MultiAppDialog::checkSelection);
    connect(ui->treeUpdate, &QTreeWidget::customContextMenuRequested, this, &MultiAppDialog::contextMenu);
    connect(ui->textBrowser, &QTextBrowser::anchorClicked, this, &MultiAppDialog::openLink);
    connect(this, &QDialog::rejected, this, &MultiAppDialog::onClose);
    connect(ui->pshClose, &QPushButton::clicked, this, &MultiAppDialog::onClose);
    ui->treeUpdate->setContextMenuPolicy(Qt::CustomContextMenu);
}

MultiAppDialog::~MultiAppDialog()
{
    delete ui;
}

void MultiAppDialog::init(Vellora::Service* service)
{
    this->service = service;
    connect(service, &Vellora::Service::done, this, &MultiAppDialog::serviceDone);
    connect(service, &Vellora::Service::doneManager, this, &MultiAppDialog::serviceDoneManager);
}

void MultiAppDialog::serviceDone()
{
    // The loop colours and disables the rows it works on: they stay while it runs.
    if (queue.isRunning()) {
        raise();
        return;
    }
    const Config* config = Config::Instance();
    setWindowTitle(config->product().getName() + tr(" - Update Manager"));
    initView();
    showWindowIcon(productIcon(config));
    {
        const Vellora::LocalFile::KeptDownloadPath keptPath;
        Vellora::Settings settings;
        updateView(nullptr, settings);
    }
    showAnswer();
}

void MultiAppDialog::serviceDoneManager()
{
    if (queue.isRunning()) {
        raise();
        return;
    }
    const Config* config = Config::Instance();
    setWindowTitle(tr("Software Update Manager"));
    initView();
    showWindowIcon(Vellora::boundedPixmapFromFile(config->mainIcon()));
    ui->pshCheck->hide();
    {
        // Every product row asks where its icon is.
        const Vellora::LocalFile::KeptDownloadPath keptPath;
        Vellora::Settings settings;
        const QList<Config*> configurations = config->configurations();
        for (Config* configuration : configurations)
            updateView(configuration, settings);
    }
    showAnswer();
}

void MultiAppDialog::showAnswer()
{
    ui->pshUpdate->setEnabled(treeRows.offeredCount() != 0);
    adjustSize();
    updateCounter();
    ui->pshUpdate->setFocus(Qt::OtherFocusReason);
    checkSelection();
    if (isSilent()) {
        if (treeRows.offeredCount() == 0)
            QCoreApplication::exit(resultCode);
        else
            startInstall();
        return;
    }
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void MultiAppDialog::initView()
{
    treeRows.clear(ui->treeUpdate);
    ui->textBrowser->setHtml(QString());
}

void MultiAppDialog::updateView(Vellora::Config* config, Vellora::Settings& settings)
{
    Config* configuration = config ? config : Config::Instance();
    // An answer without updates makes no row and leaves Install as it is:
    // hidden after an installation loop.
    if (configuration->updates().isEmpty())
        return;
    ui->pshUpdate->show();
    treeRows.add(configuration, settings, queue.installedCodes());
}

void MultiAppDialog::updateCounter()
{
    ui->labelTitle->setText(UpdateTree::counterText(treeRows.offeredCount()));
    treeRows.finish();
    // After an installation loop the run keeps the code the loop gave it.
    if (treeRows.offeredCount() == 0 && resultCode == Vellora::RunCode::kCanceled)
        resultCode = Vellora::RunCode::kNothingAvailable;
}

void MultiAppDialog::checkSelection()
{
    // The loop changes every row it works on, and hides "Install" meanwhile:
    // the button is set once the loop stops, not by a walk over the tree per change.
    if (queue.isRunning())
        return;
    QTreeWidgetItemIterator choosable(ui->treeUpdate,
                                      QTreeWidgetItemIterator::Checked | QTreeWidgetItemIterator::Enabled);
    ui->pshUpdate->setEnabled(*choosable != nullptr);
}

void MultiAppDialog::updateSelectedUpdate()
{
    const QList<QTreeWidgetItem*> selected = ui->treeUpdate->selectedItems();
    if (selected.isEmpty())
        return;
    ui->textBrowser->setHtml(
        selected.first()->data(0, UpdateTree::kUpdateRole).value<Vellora::Update>().getDescription());
}

void MultiAppDialog::contextMenu(const QPoint& pos)
{
    if (queue.isRunning())
        return;
    const QTreeWidgetItem* item = ui->treeUpdate->currentItem();
    if (!item || !item->parent())
        return;
    // Taken now: an answer that rebuilds the tree while the menu is open
    // deletes the row.
    const Vellora::Update update = item->data(0, UpdateTree::kUpdateRole).value<Vellora::Update>();
    const bool ignored = treeRows.isIgnored(item);
    if (!ignored && update.isMandatory())
        return;
    QMenu menu;
    const QAction* entry = menu.addAction(ignored ? tr("Don't ignore update") : tr("Ignore update"));
    if (menu.exec(ui->treeUpdate->mapToGlobal(pos)) != entry)
        return;
    Vellora::Settings().setIgnoreUpdate(update.getCode(), !ignored);
    rebuildLater();
}

// From the configurations in memory: no new request.
void MultiAppDialog::rebuildLater()
{
    if (Config::Instance()->isSingleMode())
        QTimer::singleShot(0, this, &MultiAppDialog::serviceDone);
    else
        QTimer::singleShot(0, this, &MultiAppDialog::serviceDoneManager);
}

void MultiAppDialog::refresh()
{
    // A -check run opens the window from the tray without a service: its
    // check has been answered already.
    if (queue.isRunning() || !service)
        return;
    Config* config = Config::Instance();
    config->clear();
    ui->labelProgress->hide();
    errorText.clear();
    resultCode = Vellora::RunCode::kCanceled;
    if (!config->isSingleMode())
        Vellora::Settings().getRegisteredVersion();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->pshCheck->setEnabled(false);
    service->checkForUpdates();
    ui->pshCheck->setEnabled(true);
    QApplication::restoreOverrideCursor();
    adjustSize();
}

void MultiAppDialog::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() != QEvent::LanguageChange)
        return;
    setWindowTitle(QCoreApplication::translate("DialogUpdate", "Software Update Manager"));
    ui->pshUpdate->setText(QCoreApplication::translate("DialogUpdate", "Install"));
    ui->pshCheck->setText(QCoreApplication::translate("DialogUpdate", "Check"));
    ui->pshClose->setText(QCoreApplication::translate("DialogUpdate", "Close"));
    ui->labelProgress->setText(QString());
}

void MultiAppDialog::openLink(const QUrl& aUrl)
{
    openInBrowser(aUrl);
}

void MultiAppDialog::onClose()
{
    QCoreApplication::exit(resultCode);
}

// The installation loop: the checked rows, one at a time in tree order, each
// downloaded, installed by its command and recorded.

void MultiAppDialog::startInstall()
{
    runPass(queue.takeFirst(ui->treeUpdate));
}

void MultiAppDialog::nextPass()
{
    runPass(queue.takeNext());
}

void MultiAppDialog::runPass(QTreeWidgetItem* row)
{
    ui->labelProgress->show();
    ui->toolCancel->show();
    ui->progressBar->show();
    ui->pshUpdate->hide();
    ui->pshCheck->hide();
    ui->progressBar->setValue(0);
    // The selected row and its notes are for the eye: a silent run never
    // shows the window, so it leaves them as the answer set them.
    const bool showsRow = !isSilent();
    if (showsRow)
        ui->treeUpdate->clearSelection();
    if (!row) {
        endLoop();
        return;
    }
    queue.setState(InstallQueue::State::Downloading);
    installation.holdRecords();
    Vellora::Logging() << row->text(0);
    if (showsRow)
        row->setSelected(true);
    currentUpdate = queue.update();
    ui->labelProgress->setText(tr("Downloading update %1 ...").arg(currentUpdate.getTitle()));
    installation.download(currentUpdate);
}

void MultiAppDialog::endLoop()
{
    installation.endUpdates();  // in the store before the loop says it is done
    QCoreApplication::processEvents();
    ui->toolCancel->hide();
    ui->progressBar->hide();
    ui->pshCheck->show();
    if (errorText.isEmpty()) {
        resultCode = installation.lostRecords() ? Vellora::RunCode::kRecordsNotWritten : Vellora::RunCode::kSuccess;
        ui->labelProgress->setText(tr("All updates have been installed successfully"));
    } else {
        ui->labelProgress->setText(errorText);
    }
    QCoreApplication::processEvents();
    queue.setState(InstallQueue::State::Idle);
    checkSelection();
    if (isSilent())
        QCoreApplication::exit(resultCode);
}

void MultiAppDialog::stopLoop()
{
    if (!queue.isRunning())
        return;
    queue.setState(InstallQueue::State::Stopped);
    installation.endUpdates();
    checkSelection();
    if (isSilent())
        QCoreApplication::exit(resultCode);
}

void MultiAppDialog::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown total (-1) or a smaller package leaves the bar.
    showDownloadProgress(ui->progressBar, bytesReceived, bytesTotal);
}

void MultiAppDialog::downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError,
                                  const QString& aErrorString)
{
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
    if (queue.state() == InstallQueue::State::Downloading)
        install(aUpdate);
}

void MultiAppDialog::cancelProgress()
{
    installation.cancelDownload();
}

void MultiAppDialog::install(const Vellora::Update& update)
{
    queue.setState(InstallQueue::State::Installing);
    // A command's output shows the view even in a silent run; there an empty
    // view, never shown, is not cleared again for every package.
    if (!isSilent() || !outputView.document()->isEmpty())
        outputView.clear();
    currentUpdate = update;
    ui->labelProgress->setText(tr("Installing update \"%1\"").arg(currentUpdate.getTitle()));
    // The product of the update's own row, whichever product the run names.
    if (!installation.install(currentUpdate, queue.configuration()))
        failedToStart();
}

void MultiAppDialog::failedToStart()
{
    const QString text = tr("Unable to execute the command!");
    takeOutOfChoice(queue.row(), "red");
    if (isSilent())
        Vellora::Logging() << currentUpdate.getTitle() << "Unable to execute the command!";
    else
        QMessageBox::critical(this, currentUpdate.getTitle(), tr("Update failed:<br>%1").arg(text), QMessageBox::Ok);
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
        queue.markInstalled(currentUpdate.getCode());
        succeeded = true;
    }
    takeOutOfChoice(queue.row(), succeeded ? "green" : "red");
    // A silent run never shows the window: laying it out per package is waste.
    if (!isSilent())
        adjustSize();

    const int runCode = Vellora::runCodeOfExitCode(aExitCode);
    if (runCode == Vellora::RunCode::kSuccess) {
        // From the event loop: a run of cached packages must not nest.
        QTimer::singleShot(0, this, &MultiAppDialog::nextPass);
        return;
    }
    errorText = ui->labelProgress->text();
    resultCode = runCode;
    stopLoop();
}

void MultiAppDialog::takeOutOfChoice(QTreeWidgetItem* row, const char* colour)
{
    row->setForeground(0, QColor(QLatin1String(colour)));
    row->setCheckState(0, Qt::Unchecked);
    row->setFlags(Qt::NoItemFlags);
}
