/*
 * Finds or makes folders for the current user alone in a place where others may write too.
 * accountFolderIn gets the outer folder from userFolderIn, which tries up to three names, and then
 * makes the account's folder inside it. The fixed names are made and then judged by what lstat
 * reports; the last resort is a new random name from mkdtemp. Reasons for a refusal come back
 * through optional QString pointers and end in the failure field, which stays empty on success.
 */
#include "privatedirectory.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {
namespace {

// Lets a check store its reason and fail in one statement. A null reason is allowed and drops the
// text.
bool refuse(QString* reason, const QString& why)
{
    if (reason)
        *reason = why;
    return false;
}

// Must run straight after the failed call, before another one can change errno.
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString failureAt(const QString& path, const QString& why)
{
    return path + QStringLiteral(": ") + why;
}

// A private folder made for this process under base, once per name.
QString freshFolder(const QString& prefix)
{
    static QHash<QString, QString> made;
    // A reference into the hash, so the assignment below also updates what the next call finds.
    QString& folder = made[prefix];
    // A remembered folder is checked again, as it may have been removed or changed since.
    if (folder.isEmpty() || !isPrivateDirectory(folder)) {
        QByteArray pattern = QFile::encodeName(prefix + QStringLiteral("-XXXXXX"));
        // mkdtemp writes the chosen letters into pattern itself. A failure stores an empty string,
        // so the next call tries again.
        folder = ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
    }
    return folder;
}

// Our folder called name in base, or the reason why the first choice failed.
PrivateFolder userFolderIn(const QString& base, const QString& name)
{
    const QString shared = base + QLatin1Char('/') + name;
    QString why;
    if (makePrivateDirectoryChecked(shared, &why))
        return {shared, QString()};
    // For the name app and user id 1000 under /tmp, the tries are /tmp/app, /tmp/app-1000 and
    // /tmp/app-1000- with six random characters.
    const QString own = shared + QLatin1Char('-') + QString::number(::geteuid());
    if (makePrivateDirectoryChecked(own))
        return {own, QString()};
    const QString fresh = freshFolder(own);
    if (!fresh.isEmpty())
        return {fresh, QString()};
    return {shared, failureAt(shared, why)};
}

}  // namespace

void makePrivateDirectory(const QString& path)
{
    // An existing entry, whatever it is, is left for isPrivateDirectory to judge.
    ::mkdir(QFile::encodeName(path).constData(), S_IRWXU);
}

bool isPrivateDirectory(const QString& path, QString* reason)
{
    struct stat status
    {
    };
    // lstat does not follow a symlink, so a link to a directory fails the next test.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return refuse(reason, lastError());
    if (!S_ISDIR(status.st_mode))
        return refuse(reason, QStringLiteral("not a directory"));
    if (status.st_uid != ::geteuid())
        return refuse(reason, QStringLiteral("owned by another user"));
    // Only write bits count: mode 0755 passes, 0775 is refused.
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(reason, QStringLiteral("writable by others"));
    return true;
}

bool makePrivateDirectoryChecked(const QString& path, QString* reason)
{
    // An entry that already exists is no failure yet: it may be ours from an earlier run, which
    // the check below decides.
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return refuse(reason, QStringLiteral("cannot be made: ") + lastError());
    return isPrivateDirectory(path, reason);
}

PrivateFolder accountFolderIn(const QString& base, const QString& name, const QString& account)
{
    PrivateFolder folder = userFolderIn(base, name);
    folder.path += QLatin1Char('/') + account;
    QString why;
    // An earlier failure is kept, and nothing is made under a refused parent.
    if (folder.failure.isEmpty() && !makePrivateDirectoryChecked(folder.path, &why))
        folder.failure = failureAt(folder.path, why);
    return folder;
}

}  // namespace Vellora
