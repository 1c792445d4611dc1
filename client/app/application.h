#pragma once

#include "multiappdialog.h"
#include "singleappdialog.h"
#include "usermessages.h"

#include <QObject>
#include <QPixmap>
#include <QSharedMemory>
#include <QSplashScreen>
#include <QString>
#include <QTimer>
#include <QTranslator>

#include <optional>

namespace Vellora {

class Service;
class SystemTray;

// The one application object of a run: makes the update-server client,
// trusts the compiled-in root certificate, keeps one run per API key, moves
// the run into a temporary copy of the client on request, starts the run as
// its mode asks, answers a -check run and performs the end of every run.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    void setMode(const QString& mode) { this->mode = mode; }
    void setService(Vellora::Service* service) { this->service = service; }
    bool isBundle() { return bundle; }

    void checkForUpdates();
    // The end of run (runend.cpp): runs the -exec command and the enforced
    // message run, logs the end; returns code.
    int returnANDlaunch(int code);
    QString errorCodeToString(int code) const;

    // One run per API key (key: the hashed API key). True when another run
    // of the key holds the shared byte; this run then ticks beside it.
    bool isAlreadyRunning(const QString& key);
    // The other run waits hidden in the tray.
    bool isHidden();
    // Asks the hidden run to quit.
    void killOther();

    // True when an equal copy of the running client stands in the key's
    // directory under the temporary directory.
    bool relaunchUpdateSave(const QString& key);
    // Starts that copy with this run's arguments, marked as the copy.
    bool relaunch(const QString& key);

    // The look (look.cpp).
    bool installTranslations();
    bool installStyleSheet();
    void showSplashScreen(Vellora::Service* service, const QString& mode);

public slots:
    void setVisible(bool aShown = true) { visible = aShown; }
    // The 500 ms tick: writes this run's state, or ends it when asked to quit.
    void killMeOrNot();
    void afterCheck();
    // Ends the run with 128 + the signal's number, whatever the loop's code;
    // its end (returnANDlaunch) lets a running install command finish first.
    void endBySignal(int signalNumber);

private:
    // Part of the look (look.cpp): the system's certificates and the
    // compiled-in root.
    void trustCompiledInRoot();
    bool loadCatalogue(const QString& name);
    void waitInTray(int result, const QString& text);
    // Writes the state of a run that holds the segment alone, then ticks.
    void startGuard();
    void startTick();
    void leaveInstanceGuard();
    void launchExecCommand(int code);
    void enforceMessages();

    UserMessages messageDialog;
    SingleAppDialog singleDialog;
    MultiAppDialog multiDialog;
    SystemTray* tray = nullptr;  // a -check run's tray icon, once made
    QSplashScreen splash;
    QPixmap splashPixmap;
    QByteArray catalogue;  // the translator reads it in place: it outlives the translator
    QTranslator translator;
    QSharedMemory sharedMemory;
    QTimer timer;
    int requestTicks = 0;  // ticks this run's own quit request has left
    bool visible = true;
    std::optional<int> signalRunCode;  // once a signal ended the run
    bool bundle = false;
    QString mode;
    Vellora::Service* service;  // lives to the end of the process
};

}  // namespace Vellora
