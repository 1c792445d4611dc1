#include "imagebomb.h"

#include <zlib.h>

QByteArray blackPng(quint32 width, quint32 height, int bits)
{
    auto bigEndian = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
        return bigEndian(quint32(data.size())) + typed + bigEndian(quint32(crc));
    };
    QByteArray header = bigEndian(width) + bigEndian(height);
    header += char(bits);
    header += QByteArray("\0\0\0\0", 4);  // grey, deflate, no filter method, not interlaced

    QByteArray row(int(1 + (qint64(width) * bits + 7) / 8), '\0');  // filter byte, then the pixels
    QByteArray compressed;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray out(1 << 16, '\0');
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out.constData(), out.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", compressed)
           + chunk("IEND", QByteArray());
}

QByteArray screenGif(quint16 width, quint16 height)
{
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
