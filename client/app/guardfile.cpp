#include "guardfile.h"

#include "fetch/privatedirectory.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What ftok(path, 'Q') gives, from the open file: the name is looked up once.
key_t segmentKeyOf(const struct stat& status)
{
    return static_cast<key_t>((static_cast<unsigned>('Q') << 24) | ((status.st_dev & 0xffu) << 16)
                              | (status.st_ino & 0xffffu));
}

}  // namespace

GuardFile::~GuardFile()
{
    if (descriptor != -1)
        ::close(descriptor);
}

bool GuardFile::open(const QString& hashedKey, QString* why)
{
    const PrivateFolder folder = cacheFolder(QStringLiteral("Vellora"));
    if (!folder.failure.isEmpty()) {
        *why = folder.failure;
        return false;
    }
    const QString path = folder.path + QLatin1Char('/') + hashedKey + QStringLiteral(".guard");
    const QByteArray name = QFile::encodeName(path);
    const int file = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    struct stat status
    {
    };
    if (file == -1 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        *why = path + QStringLiteral(": ") + (file == -1 ? lastError() : QStringLiteral("not a file"));
        if (file != -1)
            ::close(file);
        return false;
    }
    descriptor = file;
    key = segmentKeyOf(status);
    return true;
}

void GuardFile::lock() const
{
    while (descriptor != -1 && ::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void GuardFile::unlock() const
{
    if (descriptor != -1)
        ::flock(descriptor, LOCK_UN);
}

GuardLock::GuardLock(const GuardFile& file) : file(file)
{
    file.lock();
}

GuardLock::~GuardLock()
{
    file.unlock();
}

}  // namespace Vellora
