#include "fetch/runnablepackage.h"

#include "run/filedescriptor.h"
#include "run/logging.h"
#include "run/trustedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {
namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Why a folder on the way lets another user change what the names below it
// mean, or an empty text.
QString unsafeFolderReason(const struct stat& status)
{
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("not a directory");
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return QStringLiteral("owned by another user");
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX))
        return QStringLiteral("writable by others");
    return QString();
}

std::unique_ptr<QFile> refuse(QString* refusal, const QString& where, const QString& why)
{
    if (refusal)
        *refusal = where + QStringLiteral(": ") + why;
    return nullptr;
}

// Why the folder just opened may not hold a package to run, or an
// empty text.
QString folderRefusal(const FileDescriptor& folder)
{
    struct stat status
    {
    };
    if (folder.get() < 0)
        return errno == ENOTDIR ? QStringLiteral("not a directory") : lastError();
    if (::fstat(folder.get(), &status) != 0)
        return lastError();
    return unsafeFolderReason(status);
}

}  // namespace

std::unique_ptr<QFile> openRunnablePackage(const QString& path, QString* refusal)
{
    const QFileInfo package(path);
    // The folder's links, if any, are resolved once here; every level of the
    // result is then opened without following one, so that a link swapped
    // in meanwhile fails the open.
    const QString folder = QFileInfo(package.absolutePath()).canonicalFilePath();
    if (path.isEmpty() || folder.isEmpty())
        return refuse(refusal, path, QStringLiteral("No such file or directory"));

    FileDescriptor level(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    QString reached = QStringLiteral("/");
    QString why = folderRefusal(level);
    for (const QString& name : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!why.isEmpty())
            break;
        reached = QDir(reached).filePath(name);
        level = FileDescriptor(
            ::openat(level.get(), QFile::encodeName(name).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        why = folderRefusal(level);
    }
    if (!why.isEmpty())
        return refuse(refusal, reached, why);

    // Not blocking: a FIFO planted in place of the file would otherwise hold
    // the open until someone writes to it.
    const QString file = QDir(folder).filePath(package.fileName());
    FileDescriptor opened(::openat(level.get(), QFile::encodeName(package.fileName()).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.get() < 0)
        return refuse(refusal, file, errno == ELOOP ? QStringLiteral("a symbolic link") : lastError());
    struct stat status
    {
    };
    if (::fstat(opened.get(), &status) != 0)
        return refuse(refusal, file, lastError());
    why = notOwnSingleFileReason(status);
    if (!why.isEmpty())
        return refuse(refusal, file, why);
    if (::fchmod(opened.get(), S_IRWXU) != 0)
        return refuse(refusal, file, lastError());

    auto result = std::make_unique<QFile>();
    if (!result->open(opened.get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return refuse(refusal, file, result->errorString());
    opened.release();
    return result;
}

std::unique_ptr<QFile> openRunnablePackageOrLog(const QString& path)
{
    QString refusal;
    std::unique_ptr<QFile> opened = openRunnablePackage(path, &refusal);
    if (opened)
        return opened;
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
        Logging() << "The downloaded package is not run:" << refusal;
    Logging() << "The downloaded package is missing:" << path;
    return nullptr;
}

}  // namespace Vellora
