/*
 * Decides whether a file may be relied on, and reads it if so. readTrustedFile checks the name,
 * opens it without blocking, then checks the open descriptor again for type, owner and mode before
 * it reads. The reason helpers return an empty text for "no objection", and refuse turns any other
 * reason into an empty optional. notOwnSingleFileReason is a separate, stricter check on a stat
 * result its caller supplies.
 */
#include "run/trustedfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {

namespace {

QString lastError()
{
    // Must run before any other call can overwrite errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<QByteArray> refuse(QString* refusal, const QString& why)
{
    if (refusal)
        *refusal = why;
    return std::nullopt;
}

// Why what stat describes may not be read, or an empty text.
QString unreadableReason(const struct stat& status, bool followed)
{
    if (S_ISLNK(status.st_mode) && !followed)
        return QStringLiteral("a symbolic link");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    return QString();
}

}  // namespace

// Mode 0644 passes; 0664 does not, because the group write bit is set.
QString untrustedFileReason(uid_t owner, mode_t mode, uid_t user)
{
    if (owner != user && owner != 0)
        return QStringLiteral("owned by another user");
    if (mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("writable by group or others");
    return QString();
}

QString notOwnSingleFileReason(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    // Stricter than untrustedFileReason: a file owned by root is refused too, unless the run
    // itself is root's.
    if (status.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    if (status.st_nlink != 1)
        return QStringLiteral("has more than one link");
    return QString();
}

std::optional<QByteArray> readTrustedFile(const QString& path, qint64 maxBytes, FinalLink finalLink, QString* refusal)
{
    const QByteArray name = QFile::encodeName(path);
    const bool follow = finalLink == FinalLink::Followed;
    struct stat status
    {
    };
    // Looked at before the open, which may act on a device.
    if ((follow ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0)
        return refuse(refusal, lastError());
    QString why = unreadableReason(status, follow);
    if (!why.isEmpty())
        return refuse(refusal, why);
    // The name may have changed since the stat: O_NONBLOCK keeps a FIFO put there from blocking
    // the open, and O_NOFOLLOW makes a link fail with ELOOP.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    const int descriptor = ::open(name.constData(), flags);
    if (descriptor < 0)
        return refuse(refusal, errno == ELOOP ? QStringLiteral("a symbolic link") : lastError());
    QFile file;
    // On failure the descriptor is still ours to close; on success file closes it on every return
    // below.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return refuse(refusal, file.errorString());
    }
    // From here on only what was opened counts, whatever the name means now.
    if (::fstat(descriptor, &status) != 0)
        return refuse(refusal, lastError());
    why = unreadableReason(status, follow);
    if (why.isEmpty())
        why = untrustedFileReason(status.st_uid, status.st_mode, ::geteuid());
    if (!why.isEmpty())
        return refuse(refusal, why);
    // One byte beyond the limit tells a file of exactly maxBytes from a larger one.
    const QByteArray contents = file.read(maxBytes + 1);
    if (contents.size() > maxBytes)
        return refuse(refusal, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    return contents;
}

}  // namespace Vellora
