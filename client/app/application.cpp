// The run driver: makes the update-server client, starts the run as its mode
// asks and answers a -check run.
#include "application.h"

#include "boundedimage.h"
#include "run/checkedconnect.h"
#include "parameters/config.h"
#include "run/runcodes.h"
#include "systemtray.h"
#include "service/vellora_service.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

// The certificate, images and translations live in a static library's objects.
static void registerResources()
{
    Q_INIT_RESOURCE(veclient);
}

namespace Vellora {

namespace {

bool isSingleMode()
{
    return Config::Instance()->isSingleMode();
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
    if (config->isSystemTray() && result != CheckResult::kNothingNew) {
        waitInTray(result, text);
        return;
    }
    if (!config->isSystemTray()) {
        const QString icon = config->mainIcon().isEmpty() ? config->product().getLocalIcon() : config->mainIcon();
        QApplication::setWindowIcon(QIcon(boundedPixmapFromFile(icon)));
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
    const bool messagesOnly = service->returnCode() == CheckResult::kMessages;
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

}  // namespace Vellora
