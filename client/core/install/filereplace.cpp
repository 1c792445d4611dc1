#include "install/filereplace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {
namespace {

constexpr qint64 kChunkSize = 1024 * 1024;

bool copyContents(QFile& source, QFile& target)
{
    QByteArray chunk;
    while (!source.atEnd()) {
        chunk = source.read(kChunkSize);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return false;
        if (target.write(chunk) != chunk.size())
            return false;
    }
    return source.error() == QFileDevice::NoError;
}

// Fills a temporary file beside destination and, once it is complete and on
// disk, puts it in place: where nothing stands under the name it is linked
// there at once, else renamed over what stands there.
bool replaceWith(const QString& destination, const std::function<bool(QFile&)>& fill)
{
    QTemporaryFile temporary(destination + QStringLiteral(".XXXXXX"));
    if (!temporary.open() || !fill(temporary) || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return false;
    // Through the open file: Qt's temporary file may have no name yet. A name
    // it had goes when it closes.
    const QByteArray openFile = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(temporary.handle());
    const QByteArray target = QFile::encodeName(destination);
    if (::linkat(AT_FDCWD, openFile.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    temporary.close();
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), target.constData()) != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
}

// The source's permission bits, from the open file.
bool takePermissions(QFile& source, QFile& target)
{
    struct stat status
    {
    };
    return ::fstat(source.handle(), &status) == 0 && ::fchmod(target.handle(), status.st_mode & 0777) == 0;
}

}  // namespace

bool copyFileReplacing(const QString& source, const QString& destination)
{
    const QFileInfo destinationInfo(destination);
    // Directories and devices stay; a symbolic link is itself replaced, never written through.
    if (destinationInfo.exists() && !destinationInfo.isFile())
        return false;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    return replaceWith(destination, [&input](QFile& temporary) {
        return copyContents(input, temporary) && takePermissions(input, temporary);
    });
}

bool writeFileReplacing(const QString& destination, const QByteArray& contents)
{
    return replaceWith(destination,
                       [&contents](QFile& temporary) { return temporary.write(contents) == contents.size(); });
}

}  // namespace Vellora
