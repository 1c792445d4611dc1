#include "relaunch.h"

#include "commandline.h"
#include "run/logging.h"
#include "fetch/privatedirectory.h"
#include "fetch/security.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/statvfs.h>

namespace Vellora {

namespace {

// A copy that keeps differing from the running client (a file system that
// changes what it is given) is not made again for ever.
constexpr int kCopyAttempts = 3;

QString sha512Of(const QString& file)
{
    return Security::generateChecksum(file, QStringLiteral("sha512"));
}

// The copy is run: only this user may write where it lies, and programs
// must be able to run from there.
bool isRelaunchDirectoryUsable(const QString& directory)
{
    QString reason;
    if (isPrivateDirectory(directory, &reason)) {
        struct statvfs fileSystem
        {
        };
        if (::statvfs(QFile::encodeName(directory).constData(), &fileSystem) != 0 || !(fileSystem.f_flag & ST_NOEXEC))
            return true;
        reason = QStringLiteral("programs cannot run there");
    }
    Logging() << "Relaunch directory" << directory << "cannot be used:" << reason;
    return false;
}

}  // namespace

Relaunch::Relaunch(const QString& key)
    : directory(QDir::tempPath() + QDir::separator() + key),
      program(directory + QDir::separator() + QFileInfo(QCoreApplication::applicationFilePath()).fileName())
{}

bool Relaunch::saveCopy() const
{
    if (QDir(directory) == QDir(QCoreApplication::applicationDirPath()))
        return false;  // this run is the copy
    const QString running = QCoreApplication::applicationFilePath();
    const QString checksum = sha512Of(running);
    if (checksum.isEmpty())
        return false;
    makePrivateDirectory(directory);
    if (!isRelaunchDirectoryUsable(directory))
        return false;
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (!QFileInfo::exists(program))
            QFile::copy(running, program);
        const QString copied = sha512Of(program);
        if (copied.isEmpty())
            return false;
        if (copied == checksum)
            return true;
        if (!QFile::remove(program))
            return false;
    }
    return false;
}

bool Relaunch::startCopy() const
{
    if (QProcess::startDetached(program, relaunchArguments(QCoreApplication::arguments())))
        return true;
    Logging() << "Cannot start the relaunch copy" << program;
    return false;
}

}  // namespace Vellora
