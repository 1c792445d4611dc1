#include "look.h"

#include "boundedimage.h"
#include "parameters/config.h"
#include "run/logging.h"
#include "run/nultext.h"
#include "run/trustedfile.h"
#include "service/vellora_service.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace Vellora {

namespace {

// Far above any catalogue or style sheet.
constexpr qint64 kMaxLookFileSize = 16 * 1024 * 1024;

// Anything under the name but a directory, which the search passes over.
bool isFileEntry(const QString& fileName)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(fileName).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// A catalogue can change what the run's boxes say and a style sheet what
// they show: a look file that someone else may have written (another user
// of a shared working directory, say) is skipped as if it were not there.
std::optional<QByteArray> readLookFile(const QString& fileName)
{
    if (!isFileEntry(fileName))
        return std::nullopt;
    QString refusal;
    std::optional<QByteArray> contents = readTrustedFile(fileName, kMaxLookFileSize, FinalLink::Refused, &refusal);
    if (!contents)
        Logging() << "Look file skipped:" << fileName << refusal;
    return contents;
}

// The files that QTranslator::load(name) tries, in its order: the name with
// ".qm" and without, then the same for the name cut at its last "_" or ".",
// and so on.
QStringList catalogueFiles(QString name)
{
    QStringList files;
    for (;;) {
        files << name + QStringLiteral(".qm") << name;
        const int cut = std::max(name.lastIndexOf(QLatin1Char('_')), name.lastIndexOf(QLatin1Char('.')));
        if (cut <= 0)
            return files;
        name.truncate(cut);
    }
}

}  // namespace

// The first catalogue file of name that can be trusted, loaded.
bool Look::loadCatalogue(const QString& name)
{
    for (const QString& file : catalogueFiles(name)) {
        std::optional<QByteArray> contents = readLookFile(file);
        if (!contents)
            continue;
        catalogue = *contents;
        return translator.load(reinterpret_cast<const uchar*>(catalogue.constData()), catalogue.size());
    }
    return false;
}

bool Look::installTranslations()
{
    const QString language = Config::Instance()->getLanguage();
    const QString name = QStringLiteral("veclient_") + language;
    const char* loadedFrom = nullptr;
    if (loadCatalogue(name))
        loadedFrom = ".";
    else if (loadCatalogue(QStringLiteral("translations/") + name))
        loadedFrom = "translations";
    else if (translator.load(QStringLiteral(":/translations/") + name))
        loadedFrom = "*internal resource*";
    QCoreApplication::installTranslator(&translator);
    if (loadedFrom)
        Logging() << "Translation for" << language << "loaded from:" << QString::fromLatin1(loadedFrom);
    return loadedFrom != nullptr;
}

bool Look::installStyleSheet()
{
    // A configured file that is missing, or skipped, leaves the default one.
    const QString configured = Config::Instance()->getStyleSheet();
    for (const QString& fileName : {configured, QStringLiteral("veclient.qss")}) {
        if (fileName.isEmpty())
            continue;
        const std::optional<QByteArray> contents = readLookFile(fileName);
        if (!contents)
            continue;
        Logging() << "Style sheet definition taken from" << fileName;
        qApp->setStyleSheet(textUpToNul(*contents));
        return true;
    }
    return false;
}

void Look::showSplashScreen(Service* service, RunMode mode)
{
    const QString image = Config::Instance()->getSplashScreen();
    if (image.isEmpty())
        return;
    splashPixmap = boundedPixmapFromFile(image);
    if (!splash)
        splash = std::make_unique<QSplashScreen>();
    splash->setPixmap(splashPixmap);
    const char* text = mode == RunMode::Messages ? "Checking for messages ..." : "Checking for updates ...";
    splash->showMessage(QCoreApplication::translate("QObject", text),
                        Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter, Qt::black);
    splash->show();
    QObject::connect(service, &Service::done, splash.get(), &QWidget::close);
    QObject::connect(service, &Service::doneManager, splash.get(), &QWidget::close);
}

}  // namespace Vellora
