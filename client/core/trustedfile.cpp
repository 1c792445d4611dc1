/*
 * Judges by owner and permission bits whether others could have written a file; the path form gets
 * both from stat and passes them on.
 */
#include "trustedfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {

QString untrustedFileReason(uid_t owner, mode_t mode, uid_t user)
{
    if (owner != user && owner != 0)
        return QStringLiteral("owned by another user");
    // Either bit is enough: mode 0664 is refused for its group bit, 0644 passes.
    if (mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("writable by group or others");
    return QString();
}

QString untrustedFileReason(const QString& path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return untrustedFileReason(status.st_uid, status.st_mode, ::geteuid());
}

}  // namespace Vellora
