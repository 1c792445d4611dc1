#include "application.h"

#include "checkedconnect.h"
#include "clientinfo.h"
#include "config.h"
#include "display.h"
#include "logging.h"
#include "nultext.h"
#include "privatedirectory.h"
#include "runcodes.h"
#include "settings.h"
#include "systemtray.h"
#include "vellora_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

// The certificate, images and translations live in a static library's objects.
static void registerResources()
{
    Q_INIT_RESOURCE(veclient);
}

namespace Vellora {

namespace {

const char kRootCertificate[] = ":/cert/Root-R1.cer";
// Translated in a box, as it is in the log.
const char* const kUnableToLaunch = QT_TRANSLATE_NOOP("QObject", "Unable to launch '%1'");

// The system's certificates stay trusted; the compiled-in root joins them.
void trustCompiledInRoot()
{
    QFile file(QString::fromLatin1(kRootCertificate));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    certificates.append(QSslCertificate(file.readAll(), QSsl::Der));
    configuration.setCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

bool isSingleMode()
{
    return Config::Instance()->isSingleMode();
}

// The run's -exec command: split first, so that no replaced value can add
// arguments, then the tokens replaced inside each part.
QStringList execCommand(int code)
{
    const QString version = isSingleMode() ? Settings().getProductVersion(Config::Instance()) : QString();
    QStringList parts = QProcess::splitCommand(Config::Instance()->getExec());
    for (QString& part : parts) {
        part.replace(QStringLiteral("[VE_ERRORCODE]"), QString::number(code));
        if (isSingleMode())
            part.replace(QStringLiteral("[VE_VERSION]"), version);
        part.replace(QStringLiteral("[VE_VERSION]"), QStringLiteral("-"));
    }
    return parts;
}

}  // namespace

Application::Application(QObject* parent) : QObject(parent), service(new Service)
{
    registerResources();
    trustCompiledInRoot();
}

Application::~Application()
{
    delete tray;
}

void Application::checkForUpdates()
{
    if (mode == QLatin1String("-check")) {
        if (isSingleMode())
            checkConnected(connect(service, SIGNAL(done()), this, SLOT(afterCheck())), "done to afterCheck");
        else
            checkConnected(connect(service, SIGNAL(doneManager()), this, SLOT(afterCheck())),
                           "doneManager to afterCheck");
    } else {
        showSplashScreen(service, mode);
        const bool downloadOnly = mode == QLatin1String("-download");
        const bool executeOnly = mode == QLatin1String("-execute");
        if (isSingleMode() && (mode == QLatin1String("-update") || downloadOnly || executeOnly)) {
            singleDialog.init(service, downloadOnly, executeOnly);
        } else if (isSingleMode() && mode == QLatin1String("-messages")) {
            messageDialog.init(service);
        } else {
            multiDialog.init(service);
        }
    }
    service->checkForUpdates();
}

void Application::afterCheck()
{
    const Config* config = Config::Instance();
    const int result = isSingleMode() ? service->returnCode() : service->returnCodeManager();
    if (config->isSilent()) {
        QCoreApplication::exit(result);
        return;
    }
    const QString text = isSingleMode() ? service->notificationText() : service->notificationTextManager();
    if (config->isSystemTray() && result != 0) {
        waitInTray(result, text);
        return;
    }
    if (!config->isSystemTray()) {
        const QString icon = config->mainIcon().isEmpty() ? config->product().getLocalIcon() : config->mainIcon();
        QApplication::setWindowIcon(QIcon(icon));
        QMessageBox::information(nullptr, config->product().getName(), text, QMessageBox::Ok);
    }
    QCoreApplication::exit(result);
}

// The run goes on in the tray until a dialog opened from it, or its Close, ends it.
void Application::waitInTray(int result, const QString& text)
{
    tray = new SystemTray;
    // First: a dialog opened from the tray makes this run a shown one.
    checkConnected(connect(tray, SIGNAL(launchClient()), this, SLOT(setVisible())), "tray client to visible");
    checkConnected(connect(tray, SIGNAL(launchMessages()), this, SLOT(setVisible())), "tray messages to visible");
    const bool messagesOnly = service->returnCode() == 2;
    if (isSingleMode() && messagesOnly)
        checkConnected(connect(tray, SIGNAL(launchClient()), &messageDialog, SLOT(serviceDone())), "tray client");
    else if (isSingleMode())
        checkConnected(connect(tray, SIGNAL(launchClient()), &singleDialog, SLOT(serviceDone())), "tray client");
    else
        checkConnected(connect(tray, SIGNAL(launchClient()), &multiDialog, SLOT(serviceDoneManager())), "tray client");
    checkConnected(connect(tray, SIGNAL(launchMessages()), &messageDialog, SLOT(serviceDone())), "tray messages");
    tray->actionsBasedOnReturn(result);
    tray->showMessage(text);
}

int Application::returnANDlaunch(int code)
{
    leaveInstanceGuard();
    if (!Config::Instance()->getExec().isEmpty())
        launchExecCommand(code);
    if (mode != QLatin1String("-messages") && isSingleMode() && Config::Instance()->isEnforceMessages())
        enforceMessages();
    Logging() << "veclient finished with: " << errorCodeToString(code);
    return code;
}

void Application::launchExecCommand(int code)
{
    QStringList parts = execCommand(code);
    const QString command = parts.join(QLatin1Char(' '));
    Logging() << "Lauching: " << command;
    const QString program = parts.isEmpty() ? QString() : parts.takeFirst();
    if (!program.isEmpty() && QProcess::startDetached(program, parts))
        return;
    // A box that no one sees or is meant to answer would hold the run for ever.
    if (Config::Instance()->isSilent() || !windowsCanBeSeen()) {
        Logging() << QString::fromLatin1(kUnableToLaunch).arg(command);
        return;
    }
    const QString title = QStringLiteral("%1 %2").arg(ClientInfo::organization(), ClientInfo::application());
    QMessageBox::critical(nullptr, title, QCoreApplication::translate("QObject", kUnableToLaunch).arg(command),
                          QMessageBox::Ok);
}

void Application::enforceMessages()
{
    // The file holds the API key and the endpoint: it goes where only this
    // user can read it.
    const QString productFolder = userFolderIn(QDir::tempPath(), QStringLiteral("Vellora"));
    const QString directory = productFolder + QLatin1Char('/') + Config::Instance()->getKeyHashed();
    const QString file = directory + QStringLiteral("/veclient_temp.cfg");
    for (const QString& folder : {productFolder, directory}) {
        QString reason;
        if (!makePrivateDirectoryChecked(folder, &reason)) {
            Logging() << "Message run directory" << folder << "cannot be used:" << reason;
            Logging() << "Failed to enforce message mode";
            return;
        }
    }
    if (!Config::Instance()->setMessageRunParametersToFile(file)) {
        Logging() << "Failed to enforce message mode";
        return;
    }
    Logging() << "Enforcing message mode";
    const QStringList arguments = {QStringLiteral("-messages"), QStringLiteral("-config"), file};
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments))
        Logging() << "Failed to enforce message mode";
}

QString Application::errorCodeToString(int code) const
{
    return RunCode::describe(code);
}

bool Application::installTranslations()
{
    const QString language = Config::Instance()->getLanguage();
    const struct
    {
        QString name;
        const char* source;
    } catalogues[] = {
        {QStringLiteral("veclient_") + language, "."},
        {QStringLiteral("translations/veclient_") + language, "translations"},
        {QStringLiteral(":/translations/veclient_") + language, "*internal resource*"},
    };
    const char* loadedFrom = nullptr;
    for (const auto& catalogue : catalogues) {
        if (translator.load(catalogue.name)) {
            loadedFrom = catalogue.source;
            break;
        }
    }
    QCoreApplication::installTranslator(&translator);
    if (loadedFrom)
        Logging() << "Translation for" << language << "loaded from:" << QString::fromLatin1(loadedFrom);
    return loadedFrom != nullptr;
}

bool Application::installStyleSheet()
{
    const QString configured = Config::Instance()->getStyleSheet();
    QFile file(!configured.isEmpty() && QFileInfo::exists(configured) ? configured : QStringLiteral("veclient.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Logging() << "Style sheet definition taken from" << file.fileName();
    qApp->setStyleSheet(textUpToNul(file.readAll()));
    return true;
}

void Application::showSplashScreen(Service* service, const QString& mode)
{
    const QString image = Config::Instance()->getSplashScreen();
    if (image.isEmpty())
        return;
    splashPixmap.load(image);
    splash.setPixmap(splashPixmap);
    const char* text = mode == QLatin1String("-messages") ? "Checking for messages ..." : "Checking for updates ...";
    splash.showMessage(QCoreApplication::translate("QObject", text), Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter,
                       Qt::black);
    splash.show();
    checkConnected(connect(service, SIGNAL(done()), &splash, SLOT(close())), "done to splash");
    checkConnected(connect(service, SIGNAL(doneManager()), &splash, SLOT(close())), "doneManager to splash");
}

}  // namespace Vellora
