#include "privatedirectory.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {

void makePrivateDirectory(const QString& path)
{
    // An existing entry, whatever it is, is left for isPrivateDirectory to judge.
    ::mkdir(QFile::encodeName(path).constData(), S_IRWXU);
}

bool isPrivateDirectory(const QString& path, QString* reason)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(status.st_mode))
        return fail(QStringLiteral("not a directory"));
    if (status.st_uid != ::geteuid())
        return fail(QStringLiteral("owned by another user"));
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return fail(QStringLiteral("writable by others"));
    return true;
}

}  // namespace Vellora
