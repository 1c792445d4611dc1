#pragma once

#include "look.h"
#include "multiappdialog.h"
#include "runmode.h"
#include "singleappdialog.h"
#include "singleinstance.h"
#include "usermessages.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace Vellora {

class Service;
class SignalEnd;
class SystemTray;

// The one application object of a run: makes the update-server client,
// trusts the compiled-in root certificate, starts the run as its mode asks
// and answers a -check run. The single-instance guard (singleinstance.h),
// the relaunch (relaunch.h), the look (look.h) and the end of the run
// (runend.h) are objects of their own that it forwards to.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    // Takes the run's mode word, read here once. Only mode words come from
    // the entry; any other text counts as "-manager".
    void setMode(const QString& mode);
    RunMode runMode() const { return mode; }
    // Takes the service, deleting the one it replaces.
    void setService(Vellora::Service* service);
    bool isBundle() { return bundle; }

    // Starts what the first request waits for, once the run knows it sends one.
    void prepareCheck();
    void checkForUpdates();
    // The signals that end the run: their end reads what is still pending.
    void setSignalEnd(SignalEnd* ending);
    // The end of the run (runend.h), after an install command that a
    // signal interrupted has finished; returns code, or the signal's code.
    int returnANDlaunch(int code);
    QString errorCodeToString(int code) const;

    // One run per API key (key: the hashed API key); see SingleInstance.
    bool isAlreadyRunning(const QString& key) { return instance.isAlreadyRunning(key); }
    bool isHidden() { return instance.isHidden(); }
    void killOther() { instance.killOther(); }

    // The move into a copy of the client; see Relaunch.
    bool relaunchUpdateSave(const QString& key);
    bool relaunch(const QString& key);

    // The look; see Look.
    bool installTranslations() { return look.installTranslations(); }
    bool installStyleSheet() { return look.installStyleSheet(); }
    // mode: a mode word, as setMode takes it.
    void showSplashScreen(Vellora::Service* service, const QString& mode);

public slots:
    void setVisible(bool aShown = true) { instance.setVisible(aShown); }
    // The 500 ms tick: writes this run's state, or ends it when asked to quit.
    void killMeOrNot() { instance.tick(); }
    void afterCheck();
    // Ends the run with 128 + the first signal's number, whatever the loop's
    // code; its end (returnANDlaunch) lets a running install command finish
    // first. A later, different signal is only logged.
    void endBySignal(int signalNumber);

private:
    void waitInTray(int result, const QString& text);
    // The windows, each built when first asked for: a run that shows none
    // builds none, nor loads what they need.
    UserMessages& messageDialog();
    SingleAppDialog& singleDialog();
    MultiAppDialog& multiDialog();

    std::unique_ptr<UserMessages> messages;
    std::unique_ptr<SingleAppDialog> single;
    std::unique_ptr<MultiAppDialog> multi;
    SystemTray* tray = nullptr;  // a -check run's tray icon, once made
    Look look;
    SingleInstance instance;
    SignalEnd* signalEnd = nullptr;
    std::optional<int> signalRunCode;  // once a signal ended the run
    bool bundle = false;
    RunMode mode = RunMode::Manager;
    Vellora::Service* service;  // owned: deleted before the Qt application
};

}  // namespace Vellora
