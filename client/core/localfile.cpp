/*
 * Works out where downloads, the cache and icons lie: in a folder named by the hashed key, inside
 * the product folder of the configured download directory. The other paths are built on
 * getDownloadPath(), which resolves and creates the folder on each call unless a KeptDownloadPath
 * is alive.
 */
#include "localfile.h"

#include "config.h"
#include "privatedirectory.h"
#include "product.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace Vellora {

namespace {

// Counts the living KeptDownloadPath objects. With two, the end of the first leaves 1 and the path
// stays; the end of the second leaves 0 and forgets it.
int keepers = 0;
std::optional<QString> keptPath;

QString resolvedDownloadPath()
{
    const QString productFolder = userFolderIn(Settings().getDownloadPath(), QStringLiteral("Vellora"));
    const QString accountFolder = productFolder + QDir::separator() + Config::Instance()->getKeyHashed();
    makePrivateDirectory(accountFolder);
    return QDir::toNativeSeparators(accountFolder);
}

}  // namespace

LocalFile::KeptDownloadPath::KeptDownloadPath()
{
    ++keepers;
}

LocalFile::KeptDownloadPath::~KeptDownloadPath()
{
    if (--keepers == 0)
        keptPath.reset();
}

QString LocalFile::getDownloadPath()
{
    if (keepers == 0)
        return resolvedDownloadPath();
    // The first call under a keeper fills the path, not the keeper's constructor; later changes to
    // the settings go unseen until the last keeper is gone.
    if (!keptPath)
        keptPath = resolvedDownloadPath();
    return *keptPath;
}

bool LocalFile::isDownloadPathPrivate(QString* reason)
{
    const QString directory = getDownloadPath();
    const QString productFolder = QFileInfo(directory).path();
    // Parent before child; the first folder that fails ends the check and is named in reason,
    // which may be null.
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
    // A link ending in "/pkg.deb?x=1" gives "pkg.deb". The names "." and ".." become empty, as
    // they would point at a folder instead of a file in it.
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
