#include "packagefile.h"

#include <unistd.h>

namespace Vellora {

namespace {
constexpr qint64 kSyncEvery = 1024 * 1024;
}

PackageFile::PackageFile(const QString& path) : m_file(path) {}

bool PackageFile::open()
{
    return m_file.open(QIODevice::WriteOnly);
}

bool PackageFile::write(const QByteArray& chunk)
{
    if (m_file.write(chunk) != chunk.size())
        return false;
    m_unsynced += chunk.size();
    if (m_unsynced >= kSyncEvery) {
        m_unsynced = 0;
        if (!m_file.flush() || ::fsync(m_file.handle()) != 0)
            return false;
    }
    return true;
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
