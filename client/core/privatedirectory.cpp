#include "privatedirectory.h"

#include <QFile>

#include <cerrno>
#include <cstring>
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

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An entry that is there, but is not a directory of ours.
bool isSomeoneElses(const QString& path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0
           && (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid());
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
    if (!S_ISDIR(status.st_mode))
        return refuse(reason, QStringLiteral("not a directory"));
    if (status.st_uid != ::geteuid())
        return refuse(reason, QStringLiteral("owned by another user"));
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(reason, QStringLiteral("writable by others"));
    return true;
}

bool makePrivateDirectoryChecked(const QString& path, QString* reason)
{
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return refuse(reason, QStringLiteral("cannot be made: ") + lastError());
    return isPrivateDirectory(path, reason);
}

QString userFolderIn(const QString& base, const QString& name)
{
    const QString shared = base + QLatin1Char('/') + name;
    makePrivateDirectory(shared);
    if (!isSomeoneElses(shared))
        return shared;
    const QString own = shared + QLatin1Char('-') + QString::number(::geteuid());
    makePrivateDirectory(own);
    return own;
}

}  // namespace Vellora
