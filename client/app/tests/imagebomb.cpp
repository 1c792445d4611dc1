/*
 * Builds images in memory whose decoding costs far more than their byte count suggests. The PNGs
 * are put together from a signature, a header, optional extra chunks, compressed rows and an end
 * chunk, with one helper framing each chunk. The GIF is a fixed byte sequence around the screen
 * size given, and the JPEG is written by Qt, then lengthened by copies of its last scan. No
 * function keeps state between calls.
 */
#include "imagebomb.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

namespace {

QByteArray bigEndian(quint32 value)
{
    // Shifting gives the same order on any host: 46000 is 0xB3B0 and becomes 00 00 B3 B0.
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// The length counts the data alone while the checksum covers type and data, so the empty IEND has
// length 0 but a checksum over its four letters.
QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray typed = type + data;
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
    return bigEndian(quint32(data.size())) + typed + bigEndian(quint32(crc));
}

const QByteArray kPngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

// The grey header of width x height pixels of bits each.
QByteArray greyHeader(quint32 width, quint32 height, int bits)
{
    QByteArray header = bigEndian(width) + bigEndian(height);
    header += char(bits);
    // The explicit length keeps the zeros, at the first of which the literal would otherwise end.
    header += QByteArray("\0\0\0\0", 4);  // grey, deflate, no filter method, not interlaced
    return chunk("IHDR", header);
}

}  // namespace

QByteArray blackPng(quint32 width, quint32 height, int bits)
{
    // Bits are rounded up to whole bytes: 46000 one-bit pixels take 5750 bytes, 5751 with the
    // filter byte. This one row serves for the whole height, so the 264 MB of raw rows never exist
    // at once.
    QByteArray row(int(1 + (qint64(width) * bits + 7) / 8), '\0');  // filter byte, then the pixels
    QByteArray compressed;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray out(1 << 16, '\0');
    // One round more than there are rows: the last gives no input and finishes the stream.
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        // A full output buffer may mean that more is pending, so deflate runs again until it
        // leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out.constData(), out.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return kPngSignature + greyHeader(width, height, bits) + chunk("IDAT", compressed) + chunk("IEND", QByteArray());
}

QByteArray screenGif(quint16 width, quint16 height)
{
    // GIF stores sizes low byte first, so 16383 becomes FF 3F.
    const char screen[] = {char(width), char(width >> 8), char(height), char(height >> 8), '\x80', 0, 0};
    // Two colours, then the frame at 0,0 of 1 x 1 without its own colours, and its pixel.
    return QByteArrayLiteral("GIF89a") + QByteArray(screen, sizeof screen)
           + QByteArray::fromHex(
               "000000ffffff"
               "2c"
               "0000000001000100"
               "00"
               "0202440100"
               "3b");
}

QByteArray pngWithChunks(const QList<QPair<QByteArray, QByteArray>>& chunks)
{
    QByteArray png = kPngSignature + greyHeader(1, 1, 8);
    for (const auto& [type, data] : chunks)
        png += chunk(type, data);
    const QByteArray pixel("\0\0", 2);  // filter byte, black
    // The size goes in as the buffer's capacity and comes back as the bytes used, hence the
    // truncation below.
    uLongf size = compressBound(uLong(pixel.size()));
    QByteArray compressed(int(size), '\0');
    ::compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(pixel.constData()),
               uLong(pixel.size()));
    compressed.truncate(int(size));
    return png + chunk("IDAT", compressed) + chunk("IEND", QByteArray());
}

QByteArray zTxtData(int textBytes)
{
    const QByteArray text(textBytes, 'A');
    uLongf size = compressBound(uLong(text.size()));
    QByteArray compressed(int(size), '\0');
    ::compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(text.constData()),
                uLong(text.size()), Z_BEST_COMPRESSION);
    compressed.truncate(int(size));
    return QByteArray("key\0\0", 5) + compressed;  // keyword, deflate
}

QByteArray pngWithText(int count, int textBytes)
{
    // Compressed once, since every chunk carries the same data.
    const QByteArray data = zTxtData(textBytes);
    QList<QPair<QByteArray, QByteArray>> chunks;
    for (int i = 0; i < count; ++i)
        chunks.append({"zTXt", data});
    return pngWithChunks(chunks);
}

QByteArray progressiveJpeg(int side, int scans)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(0);
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        return QByteArray();
    // The last scan runs from the last start-of-scan marker to the end-of-image marker.
    const int lastScan = written.lastIndexOf("\xFF\xDA");
    const int end = written.size() - 2;
    // Within scan data an 0xFF byte is followed by a zero or a restart marker, so this pair counts
    // real scan starts.
    const int writtenScans = written.count("\xFF\xDA");
    if (lastScan < 0 || scans < writtenScans)
        return QByteArray();
    // The end marker is held back until the copies are in: if the writer made 10 scans and 50000
    // are asked for, 49990 copies follow.
    return written.left(end) + written.mid(lastScan, end - lastScan).repeated(scans - writtenScans) + written.right(2);
}
