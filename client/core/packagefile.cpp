#include "packagefile.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace Vellora {

namespace {
constexpr qint64 kSyncEvery = 1024 * 1024;
}

PackageFile::PackageFile(const QString& path) : m_file(path) {}

bool PackageFile::open()
{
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
            m_syncError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return true;
}

QString PackageFile::errorString() const
{
    return m_syncError.isEmpty() ? m_file.errorString() : m_syncError;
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

}  // namespace Vellora
