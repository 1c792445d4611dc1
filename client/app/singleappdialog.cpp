#include "singleappdialog.h"

#include "boundedimage.h"
#include "run/checkedconnect.h"
#include "parameters/config.h"
#include "fetch/downloader.h"
#include "reply/downloadsize.h"
#include "install/installoutcome.h"
#include "installwindow.h"
#include "fetch/localfile.h"
#include "run/logging.h"
#include "run/runcodes.h"
#include "install/runnerexit.h"
#include "store/settings.h"
#include "reply/updatechoice.h"
#include "usernotofication.h"
#include "service/vellora_service.h"

#include "ui_singleappdialog.h"

#include <QApplication>
#include <QFile>
#include <QUrl>

#include <optional>

using Vellora::checkConnected;
using Vellora::Config;

namespace {

bool isSilent()
{
    return Config::Instance()->isSilent();
}

}  // namespace

SingleAppDialog::SingleAppDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint), ui(new Ui_SingleAppDialog)
{
    ui->setupUi(this);
    ui->textProgress->hide();
    checkConnected(connect(ui->chkDetails, SIGNAL(stateChanged(int)), this, SLOT(onDetailsCheck())), "details");
    checkConnected(connect(ui->pushButton, SIGNAL(clicked()), this, SLOT(onCancel())), "cancel");
    downloader = new Vellora::Downloader;
    InstallWindow::connectToWindow(this, &commander, downloader);
    checkConnected(connect(this, SIGNAL(rejected()), this, SLOT(onClose())), "rejected");
    checkConnected(connect(ui->pushButton, SIGNAL(clicked()), this, SLOT(onClose())), "close");
    ui->chkDetails->hide();
}

SingleAppDialog::~SingleAppDialog()
{
    // Nothing that arrives from now on may reach a window that is going.
    downloader->disconnect(this);
    if (downloader->isDownloading())
        downloader->cancel();
    delete downloader;
    delete ui;
}

void SingleAppDialog::init(Vellora::Service* service, bool downloadOnly, bool executeOnly)
{
    this->service = service;
    this->downloadOnly = downloadOnly;
    this->executeOnly = executeOnly;
    checkConnected(connect(service, SIGNAL(done()), this, SLOT(serviceDone())), "service done");
}

void SingleAppDialog::showWindowIcon()
{
    const Config* config = Config::Instance();
    QString iconFile = config->mainIcon();
    if (iconFile.isEmpty() && !config->product().getIconUrl().isEmpty())
        iconFile = config->product().getLocalIcon();
    if (!iconFile.isEmpty())
        setWindowIcon(Vellora::boundedPixmapFromFile(iconFile).scaledToHeight(64, Qt::SmoothTransformation));
    QApplication::setWindowIcon(windowIcon());
}

void SingleAppDialog::serviceDone()
{
    // The tray may launch the window again while it asks, downloads or
    // installs: one download and one install per run.
    if (serving)
        return;
    serving = true;
    Config* config = Config::Instance();
    setWindowTitle(config->product().getName() + tr(" - Update Client"));
    showWindowIcon();
    if (config->updates().isEmpty()) {
        QCoreApplication::exit(Vellora::RunCode::kNothingAvailable);
        return;
    }

    if (executeOnly) {
        const Vellora::Update update = config->updates().first();
        const QString file = Vellora::Settings().getCachedFile(update.getCode());
        if (!isSilent()) {
            adjustSize();
            show();
        }
        if (update.getCode().isEmpty() || !QFile::exists(file)) {
            QCoreApplication::exit(Vellora::RunCode::kNotDownloaded);
            return;
        }
        pendingUpdates.append(update);
        install();
        return;
    }

    if (chooseUpdate())
        download();
}

bool SingleAppDialog::chooseUpdate()
{
    Config* config = Config::Instance();
    const std::optional<Vellora::Update> offer = Vellora::updateToOffer(
        config->updates(), [](const QString& code) { return Vellora::Settings().isUpdateIgnored(code); });
    config->clear();
    if (!offer) {
        QCoreApplication::exit(Vellora::RunCode::kNothingAvailable);
        return false;
    }
    config->addUpdate(*offer);
    if (isSilent())
        return true;

    auto* question = new UserNotofication(nullptr);
    question->updateView();
    const int answer = question->exec();
    question->hide();
    question->deleteLater();
    if (answer != QDialog::Accepted) {
        QCoreApplication::exit(Vellora::RunCode::kCanceled);
        return false;
    }
    adjustSize();
    return true;
}

void SingleAppDialog::download()
{
    const QList<Vellora::Update> updates = Config::Instance()->updates();
    for (const Vellora::Update& update : updates) {
        ui->labelProgress->setText(updates.size() == 1 ? tr("Downloading update ...") : tr("Downloading updates"));
        currentUpdate = update;
        downloader->doDownload(QUrl(update.getDownloadLink(), QUrl::TolerantMode), update);
    }
}

void SingleAppDialog::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!isSilent() && isHidden() && (bytesTotal == -1 || bytesReceived < bytesTotal / 3)) {
        adjustSize();
        show();
    }
    if (bytesTotal == -1)
        bytesTotal = sizeFromText(currentUpdate.getFileSize());
    InstallWindow::showProgress(ui->progressBar, barTotal, bytesReceived, bytesTotal);
}

void SingleAppDialog::downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError,
                                   const QString& aErrorString)
{
    pendingUpdates.append(aUpdate);
    if (aError != QNetworkReply::NoError) {
        Vellora::Logging() << "Download failed: " << aErrorString;
        QCoreApplication::exit(Vellora::RunCode::kDownloadError);
        return;
    }
    if (!downloader->isDownloading())
        install();
}

void SingleAppDialog::install()
{
    if (pendingUpdates.isEmpty() || downloadOnly) {
        QCoreApplication::exit(Vellora::RunCode::kSuccess);
        return;
    }
    currentUpdate = pendingUpdates.takeFirst();
    ui->labelProgress->setText(tr("Installing update ..."));
    ui->progressBar->hide();
    ui->pushButton->hide();
    hide();
    adjustSize();

    if (!commander.run(currentUpdate)) {
        QCoreApplication::exit(Vellora::runCodeOfFailedStart(resultCode));
        return;
    }
    if (isSilent())
        commander.waitForFinished();
}

void SingleAppDialog::appendOutput(const QString& text, const QColor& colour)
{
    ui->chkDetails->show();
    ui->textProgress->setTextColor(colour);
    ui->textProgress->append(text);
    ui->textProgress->show();
}

void SingleAppDialog::processError()
{
    appendOutput(commander.readStdErr(), Qt::red);
}

void SingleAppDialog::processOutput()
{
    appendOutput(commander.readStdOut(), Qt::blue);
}

void SingleAppDialog::updateExit(int aExitCode, QProcess::ExitStatus aExitStatus)
{
    const QString title = currentUpdate.getTitle();
    Vellora::Settings().setUpdate(currentUpdate,
                                  Vellora::LocalFile::getDownloadLocation(currentUpdate.getDownloadLink()), aExitCode);
    resultCode = Vellora::runCodeOfInstall(aExitCode, aExitStatus);
    if (aExitStatus == QProcess::CrashExit) {
        ui->labelProgress->setText(tr("Update '%1' closed unexpected").arg(title));
        Vellora::Logging() << title << "crashed!";
    } else if (aExitCode != Vellora::RunnerExit::kSuccess) {
        ui->labelProgress->setText(tr("Update '%1' failed with error %2").arg(title, QString::number(aExitCode)));
        Vellora::Logging() << title << "update failed - ErrorCode " << aExitCode;
    } else {
        ui->labelProgress->setText(tr("Update '%1' installed successfully").arg(title));
        Vellora::Logging() << title << "updated successfully!";
        if (currentUpdate.getTypeEnum() == Vellora::Update::kNewVersion) {
            const Config* config = Config::Instance();
            Vellora::Settings().setNewVersion(config, config->product(), currentUpdate.getTargetVersion());
        }
    }

    if (isSilent() || currentUpdate.getTypeEnum() == Vellora::Update::kEndsRunAtOnce) {
        QCoreApplication::exit(resultCode);
        return;
    }
    ui->pushButton->setText(QObject::tr("Close"));
    ui->pushButton->show();
    show();
}

void SingleAppDialog::onCancel()
{
    QCoreApplication::exit(resultCode);
}

void SingleAppDialog::onClose()
{
    QCoreApplication::exit(resultCode);
}

void SingleAppDialog::onDetailsCheck()
{
    adjustSize();
}
