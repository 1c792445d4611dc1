// How a run looks: the interface translation, the style sheet and the splash
// screen; and the compiled-in root certificate it trusts.
#include "application.h"

#include "checkedconnect.h"
#include "config.h"
#include "httpstrust.h"
#include "logging.h"
#include "nultext.h"
#include "vellora_service.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace Vellora {

namespace {

const char kRootCertificate[] = ":/cert/Root-R1.cer";

}  // namespace

// The system's certificates stay trusted; the compiled-in root joins them.
// Gathered before the first https request, not at the start of every run.
void Application::trustCompiledInRoot()
{
    setHttpsTrust([] {
        QFile file(QString::fromLatin1(kRootCertificate));
        if (!file.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
        certificates.append(QSslCertificate(file.readAll(), QSsl::Der));
        configuration.setCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(configuration);
    });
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
    splash.showMessage(QCoreApplication::translate("QObject", text),
                       Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter, Qt::black);
    splash.show();
    checkConnected(connect(service, SIGNAL(done()), &splash, SLOT(close())), "done to splash");
    checkConnected(connect(service, SIGNAL(doneManager()), &splash, SLOT(close())), "doneManager to splash");
}

}  // namespace Vellora
