#include "fetch/packagefile.h"

#include "store/settings.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {

namespace {

constexpr qint64 kSyncEvery = 1024 * 1024;

QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

PackageFile::PackageFile(const QString& path) : m_file(path) {}

bool PackageFile::open()
{
    // The file is saved under its name by a rename, which replaces what is
    // there, but a link would be resolved first and its target written.
    if (!isOwnRegularFile(path()) && ::unlink(QFile::encodeName(path()).constData()) != 0 && errno != ENOENT) {
        m_ownError = lastSystemError();
        return false;
    }
    // Unbuffered: every write reaches the file at once, so that a full disk
    // shows on the write that hit it, with its reason.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool PackageFile::write(const QByteArray& chunk)
{
    // A disk that fills up first takes part of a chunk without an error; the
    // write of the rest then fails and says why.
    for (qint64 written = 0; written < chunk.size();) {
        const qint64 now = m_file.write(chunk.constData() + written, chunk.size() - written);
        if (now <= 0)
            return false;
        written += now;
    }
    m_unsynced += chunk.size();
    if (m_unsynced >= kSyncEvery) {
        m_unsynced = 0;
        if (::fsync(m_file.handle()) != 0) {
            m_ownError = lastSystemError();
            return false;
        }
    }
    return true;
}

QString PackageFile::errorString() const
{
    return m_ownError.isEmpty() ? m_file.errorString() : m_ownError;
}

bool PackageFile::commit()
{
    return m_file.commit();
}

void PackageFile::discard()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit();  // after a cancel this only removes the temporary file
}

bool isOwnRegularFile(const QString& path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
           && status.st_uid == ::geteuid();
}

void discardPackage(const QString& path, const QString& updateCode)
{
    QFile::remove(path);
    Settings().removeCachedFile(updateCode);
}

}  // namespace Vellora
