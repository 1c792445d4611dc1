#include "fetch/privatedirectory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {
namespace {

bool refuse(QString* reason, const QString& why)
{
    if (reason)
        *reason = why;
    return false;
}

// False, with the reason, when the entry of status is not a directory of
// ours that group and others cannot write.
bool isPrivate(const struct stat& status, QString* reason)
{
    if (!S_ISDIR(status.st_mode))
        return refuse(reason, QStringLiteral("not a directory"));
    if (status.st_uid != ::geteuid())
        return refuse(reason, QStringLiteral("owned by another user"));
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(reason, QStringLiteral("writable by others"));
    return true;
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The directory at path itself, never what a link in its place points to.
int openDirectoryNotFollowing(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QString failureAt(const QString& path, const QString& why)
{
    return path + QStringLiteral(": ") + why;
}

// An entry that is there, but is not a directory of ours: another user's to
// keep. One of ours that cannot be used is not passed over.
bool isSomeoneElses(const QString& path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0
           && (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid());
}

// Our folder called name in base, or why none can be had.
PrivateFolder userFolderIn(const QString& base, const QString& name)
{
    const QString shared = base + QLatin1Char('/') + name;
    for (const QString& candidate : {shared, shared + QLatin1Char('-') + QString::number(::geteuid())}) {
        QString why;
        if (makePrivateDirectoryChecked(candidate, &why))
            return {candidate, QString()};
        if (!isSomeoneElses(candidate))
            return {candidate, failureAt(candidate, why)};
    }
    return cacheFolder(name);
}

// A directory of the user's own that others may write (made by a tool's
// plain mkdir under umask 002, say) is closed to the user alone: through a
// descriptor opened without following a link, after its owner was checked.
// Any other entry is left for isPrivateDirectory to judge.
void closeOwnDirectory(const QString& path)
{
    const int descriptor = openDirectoryNotFollowing(path);
    if (descriptor < 0)
        return;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)))
        ::fchmod(descriptor, S_IRWXU);
    ::close(descriptor);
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
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return refuse(reason, lastError());
    return isPrivate(status, reason);
}

int openPrivateDirectory(const QString& path, QString* reason)
{
    const int directory = openDirectoryNotFollowing(path);
    if (directory == -1) {
        refuse(reason, errno == ENOTDIR || errno == ELOOP ? QStringLiteral("not a directory") : lastError());
        return -1;
    }
    struct stat status
    {
    };
    if (::fstat(directory, &status) == 0 ? isPrivate(status, reason) : refuse(reason, lastError()))
        return directory;
    ::close(directory);
    return -1;
}

bool makePrivateDirectoryChecked(const QString& path, QString* reason)
{
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return refuse(reason, QStringLiteral("cannot be made: ") + lastError());
    closeOwnDirectory(path);
    return isPrivateDirectory(path, reason);
}

PrivateFolder cacheFolder(const QString& name)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString folder = cache + QLatin1Char('/') + name;
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {folder, failureAt(folder, QStringLiteral("no cache folder can be made"))};
    QString why;
    if (!makePrivateDirectoryChecked(folder, &why))
        return {folder, failureAt(folder, why)};
    return {folder, QString()};
}

PrivateFolder accountFolderIn(const QString& base, const QString& name, const QString& account)
{
    PrivateFolder folder = userFolderIn(base, name);
    folder.path += QLatin1Char('/') + account;
    QString why;
    if (folder.failure.isEmpty() && !makePrivateDirectoryChecked(folder.path, &why))
        folder.failure = failureAt(folder.path, why);
    return folder;
}

}  // namespace Vellora
