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
QByteArray lockPath()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
                              + ClientInfo::organization();
    QDir().mkpath(directory);
    return QFile::encodeName(directory + QLatin1Char('/') + ClientInfo::application()
                             + QStringLiteral(".conf.writelock"));
}

}  // namespace

StoreLock::StoreLock()
{
    if (holders++ > 0)
        return;
    // Without a lock file the store works as before, unserialised.
    lockDescriptor = ::open(lockPath().constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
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
