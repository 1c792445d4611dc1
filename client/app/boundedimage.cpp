#include "boundedimage.h"

#include "fetch/imagestructure.h"
#include "reply/product.h"
#include "run/logging.h"
#include "run/logredaction.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QSize>
#include <QUrl>

#include <algorithm>
#include <ctime>
#include <utility>

namespace Vellora {

namespace {

constexpr int kMaxSide = 4096;
constexpr qint64 kMaxDecodedBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxCostlyPngBytes = 64 * 1024;
constexpr int kMaxJpegScans = 32;

std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Gives the decoder its data until told to stop or until the thread has
// spent its CPU time: decoders read as they go, so none goes on for long.
class StoppableBuffer : public QBuffer
{
public:
    StoppableBuffer(const std::atomic<bool>& stop, std::chrono::milliseconds maxCpuTime)
        : stop(stop), deadline(start + maxCpuTime)
    {}
    // Why reading was cut short; empty while it was not.
    QString cutShort;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (cutShort.isEmpty() && stop)
            cutShort = QStringLiteral("its decoding was stopped");
        if (cutShort.isEmpty() && threadCpuTime() >= deadline)
            cutShort = QStringLiteral("its decoding took more than %1 ms of CPU time")
                           .arg(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - start).count());
        return cutShort.isEmpty() ? QBuffer::readData(data, maxSize) : -1;
    }

private:
    const std::atomic<bool>& stop;
    const std::chrono::nanoseconds start = threadCpuTime();
    const std::chrono::nanoseconds deadline;
};

// A reader of data that decides the format from the content alone.
struct ContentReader
{
    ContentReader(const QByteArray& data, const std::atomic<bool>& stop,
                  std::chrono::milliseconds maxCpuTime = kMaxDecodeCpuTime)
        : buffer(stop, maxCpuTime)
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
    }
    StoppableBuffer buffer;
    QImageReader reader;
};

// Bits of one pixel as the client holds it: a pixmap of 32 bits, or what the
// reader decodes where that is more (32 when it cannot tell).
int bitsPerPixel(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : std::max(32, int(QImage::toPixelFormat(format).bitsPerPixel()));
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
        return {pixels, bytes, QStringLiteral("%1 bytes held is more than %2").arg(bytes).arg(kMaxDecodedBytes)};
    return {pixels, bytes, QString()};
}

// The data a decoder may see, or why none of it may: the costs that the
// header does not state.
std::pair<QByteArray, QString> checkedStructure(const QByteArray& data)
{
    const PngChunkWalk png = walkPngChunks(data);
    if (png.costlyBytes > kMaxCostlyPngBytes)
        return {QByteArray(), QStringLiteral("%1 bytes of text, profile and palette chunks is more than %2")
                                  .arg(png.costlyBytes)
                                  .arg(kMaxCostlyPngBytes)};
    const int scans = jpegScanCount(data);
    if (scans > kMaxJpegScans)
        return {QByteArray(), QStringLiteral("%1 scans is more than %2").arg(scans).arg(kMaxJpegScans)};
    return {png.kept, QString()};
}

QPixmap boundedPixmapLoggedAs(const QString& path, const QString& nameForLog)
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
        Logging() << "Image left out:" << nameForLog << bounded.refusal;
    return QPixmap::fromImage(bounded.image);
}

}  // namespace

CheckedImage checkImage(const QByteArray& data)
{
    auto [checkedData, refusal] = checkedStructure(data);
    if (!refusal.isEmpty())
        return {QByteArray(), {0, 0, refusal}};
    const std::atomic<bool> unstopped{false};
    ContentReader content(checkedData, unstopped);
    const DecodedSize size = decodedSizeIn(checkedData, content.reader);
    return {size.refusal.isEmpty() ? checkedData : QByteArray(), size};
}

BoundedImage decodeCheckedImage(const CheckedImage& checked, const std::atomic<bool>& stop,
                                std::chrono::milliseconds maxCpuTime)
{
    if (!checked.size.refusal.isEmpty())
        return {QImage(), checked.size.refusal};
    ContentReader content(checked.data, stop, maxCpuTime);
    QImage image = content.reader.read();
    if (!content.buffer.cutShort.isEmpty())
        return {QImage(), content.buffer.cutShort};
    return {std::move(image), QString()};
}

BoundedImage decodeBoundedImage(const QByteArray& data)
{
    const std::atomic<bool> unstopped{false};
    return decodeCheckedImage(checkImage(data), unstopped);
}

QPixmap boundedPixmapFromFile(const QString& path)
{
    return boundedPixmapLoggedAs(path, path);
}

QPixmap boundedProductIcon(const Product& product)
{
    const QString file = product.getLocalIcon();
    const QString url = product.getIconUrl();
    return boundedPixmapLoggedAs(file, url.isEmpty() ? file : urlForLog(QUrl(url)));
}

}  // namespace Vellora
