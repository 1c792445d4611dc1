// The self-relaunch of the application object: the run moves into a copy of
// the client in a per-key temporary directory, so that an update may replace
// the installed client while the copy runs.
#include "application.h"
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

QString relaunchDirectory(const QString& key)
{
    return QDir::tempPath() + QDir::separator() + key;
}

QString relaunchProgram(const QString& key)
{
    return relaunchDirectory(key) + QDir::separator() + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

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

bool Application::relaunchUpdateSave(const QString& key)
{
    const QString directory = relaunchDirectory(key);
    if (QDir(directory) == QDir(QCoreApplication::applicationDirPath()))
        return false;  // this run is the copy
    const QString running = QCoreApplication::applicationFilePath();
    const QString checksum = sha512Of(running);
    if (checksum.isEmpty())
        return false;
    makePrivateDirectory(directory);
    if (!isRelaunchDirectoryUsable(directory))
        return false;
    const QString copy = relaunchProgram(key);
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (!QFileInfo::exists(copy))
            QFile::copy(running, copy);
        const QString copied = sha512Of(copy);
        if (copied.isEmpty())
            return false;
        if (copied == checksum)
            return true;
        if (!QFile::remove(copy))
            return false;
    }
    return false;
}

bool Application::relaunch(const QString& key)
{
    const QString program = relaunchProgram(key);
    if (QProcess::startDetached(program, relaunchArguments(QCoreApplication::arguments())))
        return true;
    Logging() << "Cannot start the relaunch copy" << program;
    return false;
}

}  // namespace Vellora
