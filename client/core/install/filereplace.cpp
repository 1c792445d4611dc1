#include "install/filereplace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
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

// Fills a temporary file beside destination and renames it over destination
// once complete and on disk.
bool replaceWith(const QString& destination, const std::function<bool(QFile&)>& fill)
{
    QTemporaryFile temporary(destination + QStringLiteral(".XXXXXX"));
    if (!temporary.open() || !fill(temporary) || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return false;
    temporary.close();
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(destination).constData())
        != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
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
        return copyContents(input, temporary) && temporary.setPermissions(input.permissions());
    });
}

bool writeFileReplacing(const QString& destination, const QByteArray& contents)
{
    return replaceWith(destination,
                       [&contents](QFile& temporary) { return temporary.write(contents) == contents.size(); });
}

}  // namespace Vellora
