#pragma once

#include "singleappdialog.h"

#include <QObject>
#include <QPixmap>
#include <QSplashScreen>
#include <QString>
#include <QTranslator>

namespace Vellora {

class Service;

// The one application object of a run: makes the update-server client,
// trusts the compiled-in root certificate, starts the run as its mode asks,
// answers a -check run and performs the end of every run.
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
    // Runs the -exec command and the enforced message run, logs the end;
    // returns code.
    int returnANDlaunch(int code);
    QString errorCodeToString(int code) const;

    bool installTranslations();
    bool installStyleSheet();
    void showSplashScreen(Vellora::Service* service, const QString& mode);

public slots:
    void setVisible(bool aShown = true) { visible = aShown; }
    void afterCheck();

private:
    void launchExecCommand(int code);
    void enforceMessages();

    SingleAppDialog singleDialog;
    QSplashScreen splash;
    QPixmap splashPixmap;
    QTranslator translator;
    bool visible = true;
    bool bundle = false;
    QString mode;
    Vellora::Service* service;  // lives to the end of the process
};

}  // namespace Vellora
