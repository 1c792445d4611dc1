#include "regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {
namespace {

bool isRegularFile(const struct stat& status)
{
    return S_ISREG(status.st_mode);
}

}  // namespace

std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status
    {
    };
    // Checked before the open, which may act on a device; checked again on
    // what was opened, in case the name was swapped in between.
    if (::stat(name.constData(), &status) != 0 || !isRegularFile(status))
        return std::nullopt;
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    QFile file;
    if (::fstat(descriptor, &status) != 0 || !isRegularFile(status)
        || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    const QByteArray contents = file.read(maxBytes + 1);
    if (contents.size() > maxBytes)
        return std::nullopt;
    return contents;
}

}  // namespace Vellora
