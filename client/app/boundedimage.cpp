#include "boundedimage.h"

#include "run/logging.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSize>

namespace Vellora {

namespace {

constexpr int kMaxSide = 4096;
constexpr qint64 kMaxDecodedBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Bits of one pixel as the reader will decode it; 32 when it cannot tell.
int bitsPerPixel(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
}

QString sizeRefusal(const QSize& size, QImage::Format format)
{
    if (!size.isValid())
        return QStringLiteral("its size cannot be read before decoding");
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        return QStringLiteral("%1 x %2 pixels is more than %3 x %3").arg(size.width()).arg(size.height()).arg(kMaxSide);
    const qint64 bytes = qint64(size.width()) * size.height() * bitsPerPixel(format) / 8;
    if (bytes > kMaxDecodedBytes)
        return QStringLiteral("%1 bytes decoded is more than %2").arg(bytes).arg(kMaxDecodedBytes);
    return QString();
}

}  // namespace

BoundedImage decodeBoundedImage(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {};
    const QString refusal = sizeRefusal(reader.size(), reader.imageFormat());
    if (!refusal.isEmpty())
        return {QImage(), refusal};
    return {reader.read(), QString()};
}

QPixmap boundedPixmapFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QPixmap();
    const QByteArray data = file.read(kMaxFileBytes + 1);
    const BoundedImage bounded =
        data.size() > kMaxFileBytes
            ? BoundedImage{QImage(), QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileBytes)}
            : decodeBoundedImage(data);
    if (!bounded.refusal.isEmpty())
        Logging() << "Image left out:" << path << bounded.refusal;
    return QPixmap::fromImage(bounded.image);
}

}  // namespace Vellora
