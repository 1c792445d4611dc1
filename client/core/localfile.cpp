#include "localfile.h"

#include "config.h"
#include "privatedirectory.h"
#include "product.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Vellora {

QString LocalFile::getDownloadPath()
{
    const QString productFolder = userFolderIn(Settings().getDownloadPath(), QStringLiteral("Vellora"));
    const QString accountFolder = productFolder + QDir::separator() + Config::Instance()->getKeyHashed();
    makePrivateDirectory(accountFolder);
    return QDir::toNativeSeparators(accountFolder);
}

bool LocalFile::isDownloadPathPrivate(QString* reason)
{
    const QString directory = getDownloadPath();
    const QString productFolder = QFileInfo(directory).path();
    for (const QString& path : {productFolder, directory}) {
        QString why;
        if (!makePrivateDirectoryChecked(path, &why)) {
            if (reason)
                *reason = path + QStringLiteral(": ") + why;
            return false;
        }
    }
    return true;
}

QString LocalFile::getDownloadLocation(const QString& url)
{
    return QDir::toNativeSeparators(getDownloadPath() + QDir::separator() + fileNameOf(url));
}

QString LocalFile::getCachePath()
{
    return QDir::toNativeSeparators(getDownloadPath() + QDir::separator() + QStringLiteral("cache"));
}

QString LocalFile::fileNameOf(const QString& url)
{
    // Encoded first, so that the downloader, the runner and the icon, which
    // see a link in different forms, all name one file.
    const QString encoded = QUrl(url, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    const QString name = QFileInfo(encoded).fileName().section(QLatin1Char('?'), 0, 0);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

QString Product::getLocalIcon() const
{
    return LocalFile::getDownloadLocation(m_iconUrl);
}

}  // namespace Vellora
