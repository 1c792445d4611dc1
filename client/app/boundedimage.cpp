#include "boundedimage.h"

#include "run/logging.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QSize>

#include <utility>

namespace Vellora {

namespace {

constexpr int kMaxSide = 4096;
constexpr qint64 kMaxDecodedBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// A reader of data that decides the format from the content alone.
struct ContentReader
{
    explicit ContentReader(const QByteArray& data)
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
    }
    QBuffer buffer;
    QImageReader reader;
};

// Bits of one pixel as the reader will decode it; 32 when it cannot tell.
int bitsPerPixel(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
}

// GIF's reader reports the size of the first frame, but decodes it onto the
// whole logical screen that the header's bytes 6 to 9 declare, at 32 bits.
QSize gifScreen(const QByteArray& data)
{
    if (data.size() < 10)
        return QSize();
    auto little = [&data](int at) { return int(uchar(data[at])) | int(uchar(data[at + 1])) << 8; };
    return QSize(little(6), little(8));
}

// The pixels and bits a pixel that decoding will allocate, or an invalid size
// for a format whose size cannot be known before decoding.
std::pair<QSize, int> decodedPixels(const QByteArray& data, QImageReader& reader)
{
    static const QSet<QByteArray> headerSized = {"png", "jpeg", "bmp", "pbm", "pgm", "ppm", "xbm", "xpm"};
    const QByteArray format = reader.format();
    if (format == "gif")
        return {reader.size().expandedTo(gifScreen(data)), 32};
    if (headerSized.contains(format))
        return {reader.size(), bitsPerPixel(reader.imageFormat())};
    return {QSize(), 0};
}

DecodedSize decodedSizeIn(const QByteArray& data, QImageReader& reader)
{
    if (!reader.canRead())
        return {};
    const auto [size, bits] = decodedPixels(data, reader);
    if (bits == 0)
        return {0, 0,
                QStringLiteral("the size of %1 images cannot be known before decoding")
                    .arg(QString::fromLatin1(reader.format()))};
    if (!size.isValid())
        return {0, 0, QStringLiteral("its size cannot be read before decoding")};
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        return {
            0, 0,
            QStringLiteral("%1 x %2 pixels is more than %3 x %3").arg(size.width()).arg(size.height()).arg(kMaxSide)};
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 bytes = pixels * bits / 8;
    if (bytes > kMaxDecodedBytes)
        return {pixels, bytes, QStringLiteral("%1 bytes decoded is more than %2").arg(bytes).arg(kMaxDecodedBytes)};
    return {pixels, bytes, QString()};
}

}  // namespace

DecodedSize decodedSizeOf(const QByteArray& data)
{
    ContentReader content(data);
    return decodedSizeIn(data, content.reader);
}

BoundedImage decodeBoundedImage(const QByteArray& data)
{
    ContentReader content(data);
    const DecodedSize size = decodedSizeIn(data, content.reader);
    if (!size.refusal.isEmpty())
        return {QImage(), size.refusal};
    return {content.reader.read(), QString()};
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
