#include "store/storelock.h"

#include "parameters/clientinfo.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Vellora {

namespace {

int holders = 0;
int lockDescriptor = -1;

// Beside the store file, which lives where the settings library puts it.
QString lockDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
           + ClientInfo::organization();
}

int openLockFile(const QString& directory)
{
    const QByteArray path =
        QFile::encodeName(directory + QLatin1Char('/') + ClientInfo::application() + QStringLiteral(".conf.writelock"));
    return ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
}

// The folder is made only when missing: the store is opened several times per
// update.
int openLockFileMakingItsFolder()
{
    const QString directory = lockDirectory();
    const int descriptor = openLockFile(directory);
    if (descriptor >= 0 || errno != ENOENT || !QDir().mkpath(directory))
        return descriptor;
    return openLockFile(directory);
}

}  // namespace

StoreLock::StoreLock()
{
    if (holders++ > 0)
        return;
    // Without a lock file the store works as before, unserialised.
    lockDescriptor = openLockFileMakingItsFolder();
    if (lockDescriptor < 0)
        return;
    while (::flock(lockDescriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

StoreLock::~StoreLock()
{
    if (--holders > 0 || lockDescriptor < 0)
        return;
    ::close(lockDescriptor);  // releases the lock
    lockDescriptor = -1;
}

}  // namespace Vellora
