/*
 * Carries an update from the server's answer to the run code. serviceDone picks the path: an
 * execute-only run installs the cached package, any other lets chooseUpdate settle on one offer,
 * downloads it and goes on to install from downloadDone. updateExit turns the end of the install
 * command into resultCode, which either ends the event loop at once or waits until the user closes
 * the window. init has to come before the service's answer, since it makes the connection that
 * starts all this.
 */
#include "singleappdialog.h"

#include "fetch/runnablepackage.h"
#include "install/installoutcome.h"
#include "install/runnerexit.h"
#include "parameters/config.h"
#include "reply/downloadsize.h"
#include "reply/updatechoice.h"
#include "run/logging.h"
#include "run/runcodes.h"
#include "service/vellora_service.h"
#include "store/settings.h"
#include "usernotofication.h"

#include "ui_singleappdialog.h"

#include <QCheckBox>
#include <QPushButton>

#include <optional>

using Vellora::Config;

SingleAppDialog::SingleAppDialog(QWidget* parent) : InstallWindow(parent), ui(new Ui_SingleAppDialog)
{
    ui->setupUi(this);
    ui->textProgress->hide();
    connect(ui->chkDetails, &QCheckBox::stateChanged, this, &SingleAppDialog::onDetailsCheck);
    connect(ui->pushButton, &QPushButton::clicked, this, &SingleAppDialog::onCancel);
    setOutputView(ui->textProgress, Qt::blue, ui->chkDetails);
    // A rejected dialog, as after Escape, ends the run with resultCode just as the button does.
    connect(this, &QDialog::rejected, this, &SingleAppDialog::onClose);
    connect(ui->pushButton, &QPushButton::clicked, this, &SingleAppDialog::onClose);
    ui->chkDetails->hide();
}

SingleAppDialog::~SingleAppDialog()
{
    delete ui;
}

void SingleAppDialog::init(Vellora::Service* service, bool downloadOnly, bool executeOnly)
{
    this->service = service;
    this->downloadOnly = downloadOnly;
    this->executeOnly = executeOnly;
    connect(service, &Vellora::Service::done, this, &SingleAppDialog::serviceDone);
}

void SingleAppDialog::serviceDone()
{
    // The tray may launch the window again while it asks, downloads or
    // installs: one download and one install per run.
    if (serving)
        return;
    // Never reset, so a later done signal is ignored for the rest of the run.
    serving = true;
    Config* config = Config::Instance();
    setWindowTitle(config->product().getName() + tr(" - Update Client"));
    showWindowIcon(productIcon(config));
    if (config->updates().isEmpty()) {
        // exit only tells the event loop to stop and then comes back, hence the return after it.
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
        // A package that was recorded and is gone since, or may not be run,
        // is named.
        if (update.getCode().isEmpty() || file.isEmpty() || !Vellora::openRunnablePackageOrLog(file)) {
            QCoreApplication::exit(Vellora::RunCode::kNotDownloaded);
            return;
        }
        install(update);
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
    // offer holds its own copy of the update, so it can be put back after the clear; download()
    // reads it from the configuration.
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
    // exec runs an event loop of its own, so another done signal can arrive while the question is
    // open; serving keeps it out.
    const int answer = question->exec();
    question->hide();
    // The question has no parent that would delete it.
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
        // downloadProgress is not told which update its bytes belong to; it takes the fallback
        // size from here.
        currentUpdate = update;
        installation.download(update);
    }
}

void SingleAppDialog::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // The window appears only while less than a third has arrived, or when the total is unknown
    // (-1). Of 900 bytes, a report of 299 shows it and one of 300 does not, so a package that
    // comes in a few large steps may never bring it up.
    if (!isSilent() && isHidden() && (bytesTotal == -1 || bytesReceived < bytesTotal / 3)) {
        adjustSize();
        show();
    }
    if (bytesTotal == -1)
        bytesTotal = sizeFromText(currentUpdate.getFileSize());
    showDownloadProgress(ui->progressBar, bytesReceived, bytesTotal);
}

void SingleAppDialog::downloadDone(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError,
                                   const QString& aErrorString)
{
    if (aError != QNetworkReply::NoError) {
        Vellora::Logging() << "Download failed: " << aErrorString;
        QCoreApplication::exit(Vellora::RunCode::kDownloadError);
        return;
    }
    if (!installation.isDownloading())
        install(aUpdate);
}

void SingleAppDialog::install(const Vellora::Update& update)
{
    // A finished download comes through here too, so a download-only run ends before anything is
    // started.
    if (downloadOnly) {
        QCoreApplication::exit(Vellora::RunCode::kSuccess);
        return;
    }
    currentUpdate = update;
    ui->labelProgress->setText(tr("Installing update ..."));
    ui->progressBar->hide();
    ui->pushButton->hide();
    hide();
    adjustSize();

    // resultCode is still kCanceled here unless updateExit has already run and set it.
    if (!installation.install(currentUpdate, Config::Instance())) {
        QCoreApplication::exit(Vellora::runCodeOfFailedStart(resultCode));
        return;
    }
    // A silent run holds the event loop here until the command ends; otherwise control goes back
    // to the loop.
    if (isSilent())
        installation.waitForFinished();
}

void SingleAppDialog::updateExit(int aExitCode, QProcess::ExitStatus aExitStatus)
{
    const QString title = currentUpdate.getTitle();
    resultCode = Vellora::runCodeOfInstall(aExitCode, aExitStatus);
    // Only a success gives way to kRecordsNotWritten; a failed or crashed command keeps its own
    // code.
    if (resultCode == Vellora::RunCode::kSuccess && installation.lostRecords())
        resultCode = Vellora::RunCode::kRecordsNotWritten;
    // The crash is tested first because QProcess gives no valid exit code after one.
    if (aExitStatus == QProcess::CrashExit) {
        ui->labelProgress->setText(tr("Update '%1' closed unexpected").arg(title));
        Vellora::Logging() << title << "crashed!";
    } else if (aExitCode != Vellora::RunnerExit::kSuccess) {
        ui->labelProgress->setText(tr("Update '%1' failed with error %2").arg(title, QString::number(aExitCode)));
        Vellora::Logging() << title << "update failed - ErrorCode " << aExitCode;
    } else {
        ui->labelProgress->setText(tr("Update '%1' installed successfully").arg(title));
        Vellora::Logging() << title << "updated successfully!";
    }

    if (isSilent() || currentUpdate.getTypeEnum() == Vellora::Update::kEndsRunAtOnce) {
        QCoreApplication::exit(resultCode);
        return;
    }
    // The button keeps its slots, but they now exit with the install's result instead of the
    // initial kCanceled.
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
