/*
 * Steers one run of the client: it decides by run mode, and by whether one product or several are
 * handled, who listens to the update service, starts the check, and determines the code the run
 * ends with. In check mode afterCheck reports the outcome by exit code, message box or tray icon;
 * in the other modes a dialog is tied to the service. Listeners have to be connected before the
 * service starts. An end by signal is kept in signalRunCode, which returnANDlaunch prefers to the
 * code it is given.
 */
#include "application.h"

#include "boundedimage.h"
#include "parameters/config.h"
#include "relaunch.h"
#include "roottrust.h"
#include "run/logging.h"
#include "run/runcodes.h"
#include "runend.h"
#include "service/vellora_service.h"
#include "signalend.h"
#include "systemtray.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

// The certificate, images and translations live in a static library's objects.
static void registerResources()
{
    // The macro must be used outside any namespace, which is why this function stands before
    // Vellora. Without the call the linker may drop the resources of a static library.
    Q_INIT_RESOURCE(veclient);
}

namespace Vellora {

namespace {

bool isSingleMode()
{
    return Config::Instance()->isSingleMode();
}

// An unknown or empty word gives the manager mode.
RunMode modeNamedBy(const QString& word)
{
    return runModeOf(word).value_or(RunMode::Manager);
}

}  // namespace

Application::Application(QObject* parent) : QObject(parent), service(new Service)
{
    // Comes first because the compiled-in certificate is one of these resources.
    registerResources();
    trustCompiledInRoot();
}

// Before the Qt application goes: a request still on its way at the end (the
// watchdog's, a signal's) would go on in the network thread while Qt is
// taken down.
Application::~Application()
{
    delete tray;
    delete service;
}

// Takes ownership of the replacement and deletes the former service, unless both are the same
// object. It belongs before checkForUpdates, whose connections are made to the service of that
// moment.
void Application::setService(Service* replacement)
{
    if (replacement != service)
        delete service;
    service = replacement;
}

void Application::setMode(const QString& mode)
{
    this->mode = modeNamedBy(mode);
}

void Application::prepareCheck()
{
    service->prepareCheck();
}

void Application::checkForUpdates()
{
    if (mode == RunMode::Check) {
        if (isSingleMode())
            connect(service, &Service::done, this, &Application::afterCheck);
        else
            connect(service, &Service::doneManager, this, &Application::afterCheck);
    } else {
        look.showSplashScreen(service, mode);
        const bool downloadOnly = mode == RunMode::Download;
        const bool executeOnly = mode == RunMode::Execute;
        // For a single product, update, download and execute share one dialog, told apart by the
        // two flags, and messages have their own. Everything else, including any shown mode with
        // several products, goes to the manager's dialog.
        if (isSingleMode() && (mode == RunMode::Update || downloadOnly || executeOnly)) {
            singleDialog().init(service, downloadOnly, executeOnly);
        } else if (isSingleMode() && mode == RunMode::Messages) {
            messageDialog().init(service);
        } else {
            multiDialog().init(service);
        }
    }
    // Last, so that a result that comes at once already finds its listener.
    service->checkForUpdates();
}

// Silence is tested first and wins over the tray and the message box. A tray run that found
// nothing new shows neither an icon nor a box and ends with its code.
void Application::afterCheck()
{
    const Config* config = Config::Instance();
    const int result = isSingleMode() ? service->returnCode() : service->returnCodeManager();
    if (config->isSilent()) {
        QCoreApplication::exit(result);
        return;
    }
    const QString text = isSingleMode() ? service->notificationText() : service->notificationTextManager();
    if (config->isSystemTray() && result != CheckResult::kNothingNew) {
        waitInTray(result, text);
        return;
    }
    if (!config->isSystemTray()) {
        QApplication::setWindowIcon(QIcon(config->mainIcon().isEmpty() ? boundedProductIcon(config->product())
                                                                       : boundedPixmapFromFile(config->mainIcon())));
        QMessageBox::information(nullptr, config->product().getName(), text, QMessageBox::Ok);
    }
    QCoreApplication::exit(result);
}

// The run goes on in the tray until a dialog opened from it, or its Close, ends it.
void Application::waitInTray(int result, const QString& text)
{
    tray = new SystemTray;
    // First: a dialog opened from the tray makes this run a shown one.
    connect(tray, &SystemTray::launchClient, this, [this] { setVisible(); });
    connect(tray, &SystemTray::launchMessages, this, [this] { setVisible(); });
    // Decided by the single-product code even though result may be the manager's; it is used only
    // in single mode, where both are the same.
    const bool messagesOnly = service->returnCode() == CheckResult::kMessages;
    if (isSingleMode() && messagesOnly)
        connect(tray, &SystemTray::launchClient, this, [this] { messageDialog().serviceDone(); });
    else if (isSingleMode())
        connect(tray, &SystemTray::launchClient, this, [this] { singleDialog().serviceDone(); });
    else
        connect(tray, &SystemTray::launchClient, this, [this] { multiDialog().serviceDoneManager(); });
    connect(tray, &SystemTray::launchMessages, this, [this] { messageDialog().serviceDone(); });
    // Done once the connections above are in place, so that a choice made in the tray is answered.
    tray->actionsBasedOnReturn(result);
    tray->showMessage(text);
}

// This dialog and the two below are built on first use and then kept, so later calls reach the
// same object. A null pointer tells returnANDlaunch that the dialog was not needed.
UserMessages& Application::messageDialog()
{
    if (!messages)
        messages = std::make_unique<UserMessages>();
    return *messages;
}

SingleAppDialog& Application::singleDialog()
{
    if (!single)
        single = std::make_unique<SingleAppDialog>();
    return *single;
}

MultiAppDialog& Application::multiDialog()
{
    if (!multi)
        multi = std::make_unique<MultiAppDialog>();
    return *multi;
}

// Does the last work of a run, in a fixed order: after a signal, running installs are finished
// first; then pending signals are read, the instance is left, and RunEnd makes the final code.
int Application::returnANDlaunch(int code)
{
    if (signalRunCode) {
        if (multi)
            multi->finishRunningInstall();
        if (single)
            single->finishRunningInstall();
    }
    // What came meanwhile is logged before the last line.
    if (signalEnd)
        signalEnd->readSignal();
    // Looked at again after readSignal, so that a signal reported during that call still decides
    // the code.
    if (signalRunCode)
        code = *signalRunCode;
    instance.leave();
    return RunEnd(mode).finish(code);
}

// Keeps only a pointer; the destructor here does not delete the object.
void Application::setSignalEnd(SignalEnd* ending)
{
    signalEnd = ending;
    connect(ending, &SignalEnd::arrived, this, &Application::endBySignal);
}

void Application::endBySignal(int signalNumber)
{
    // A session's end may follow SIGTERM with SIGHUP: the records of the
    // installs done so far are still to be written.
    if (signalRunCode) {
        Logging() << "veclient is ending already; signal" << signalNumber << "does not cut the end short";
        return;
    }
    Logging() << "veclient ended by signal" << signalNumber;
    // Stored as well as passed to exit(), because exit() does nothing when no event loop is
    // running. returnANDlaunch then still ends with the signal's code.
    signalRunCode = SignalEnd::runCode(signalNumber);
    QCoreApplication::exit(*signalRunCode);
}

QString Application::errorCodeToString(int code) const
{
    return RunCode::describe(code);
}

bool Application::relaunchUpdateSave(const QString& key)
{
    return Relaunch(key).saveCopy();
}

bool Application::relaunch(const QString& key)
{
    return Relaunch(key).startCopy();
}

void Application::showSplashScreen(Service* service, const QString& mode)
{
    look.showSplashScreen(service, modeNamedBy(mode));
}

}  // namespace Vellora
