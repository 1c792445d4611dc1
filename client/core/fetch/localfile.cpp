/*
 * Works out where one account's fetched files live on disk. The base comes from the settings
 * store, and accountFolderIn makes and checks the folders below it. While a KeptDownloadPath
 * lives, the base and the finished path are held in file-level variables that no lock guards.
 * Package and icon lookups prefer a path recorded in the store and fall back to a name derived
 * from the link.
 */
#include "fetch/localfile.h"

#include "parameters/config.h"
#include "fetch/privatedirectory.h"
#include "reply/product.h"
#include "reply/update.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace Vellora {

namespace {

// The number of living KeptDownloadPath objects; the two values below are filled only while it is
// above zero.
int keepers = 0;
std::optional<QString> keptBase;  // the stored download path
std::optional<QString> keptPath;  // the account's folder in it

// Worked out by compute, or while a KeptDownloadPath lives, once into kept.
template <typename Compute>
QString keptOr(std::optional<QString>& kept, Compute compute)
{
    if (keepers == 0)
        return compute();
    if (!kept)
        kept = compute();
    return *kept;
}

PrivateFolder downloadFolder()
{
    // Only the base is kept here. accountFolderIn runs on every call, so its checks see the
    // folders as they are now.
    const QString base = keptOr(keptBase, [] { return Settings().getDownloadPath(); });
    return accountFolderIn(base, QStringLiteral("Vellora"), Config::Instance()->getKeyHashed());
}

}  // namespace

LocalFile::KeptDownloadPath::KeptDownloadPath()
{
    ++keepers;
}

LocalFile::KeptDownloadPath::~KeptDownloadPath()
{
    // Keepers may nest: with two alive, the first to go leaves the count at 1 and the values in
    // place. The last one clears both, so a later keeper reads the store again.
    if (--keepers > 0)
        return;
    keptBase.reset();
    keptPath.reset();
}

QString LocalFile::getDownloadPath()
{
    // The folder's failure is dropped here, so a path comes back even when the checks failed;
    // isDownloadPathPrivate is the call that tells.
    return keptOr(keptPath, [] { return QDir::toNativeSeparators(downloadFolder().path); });
}

bool LocalFile::isDownloadPathPrivate(QString* reason)
{
    const PrivateFolder folder = downloadFolder();
    if (reason)
        *reason = folder.failure;
    return folder.failure.isEmpty();
}

QString LocalFile::getPrivateCachePath()
{
    // Asks downloadFolder directly, since the kept path carries no failure.
    const PrivateFolder folder = downloadFolder();
    if (!folder.failure.isEmpty())
        return QString();
    return QDir::toNativeSeparators(folder.path + QDir::separator() + QStringLiteral("cache"));
}

QString LocalFile::getDownloadLocation(const QString& url)
{
    return QDir::toNativeSeparators(getDownloadPath() + QDir::separator() + fileNameOf(url));
}

QString LocalFile::getPackageLocation(const Update& update)
{
    const QString recorded = Settings().getCachedFile(update.getCode());
    return recorded.isEmpty() ? getDownloadLocation(update.getDownloadLink()) : recorded;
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
    // For example, "dl/my file.deb?v=2" gives "my%20file.deb".
    const QString name = QFileInfo(encoded).fileName().section(QLatin1Char('?'), 0, 0);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

// Follows the same order as getPackageLocation, with the product's code as the key and the icon's
// link as the fallback.
QString Product::getLocalIcon() const
{
    const QString recorded = Settings().getCachedFile(m_code);
    return recorded.isEmpty() ? LocalFile::getDownloadLocation(m_iconUrl) : recorded;
}

}  // namespace Vellora
