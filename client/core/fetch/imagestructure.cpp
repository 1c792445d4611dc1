/*
 * Reads the framing of PNG and JPEG data by hand, without decoding any pixels. Both walks check
 * the opening signature, then move one index from length field to length field, testing each
 * length against the bytes left before stepping over it. The big-endian readers do no bounds
 * checks themselves, so callers must first make sure that enough bytes remain.
 */
#include "fetch/imagestructure.h"

#include <QSet>

#include <utility>

namespace Vellora {

namespace {

const QByteArray kPngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
constexpr int kPngChunkFrame = 12;  // length, type and CRC around the data

quint32 bigEndian32(const QByteArray& data, int at)
{
    // Goes through uchar because plain char may be signed: 0xFF would otherwise widen to
    // 0xFFFFFFFF and swamp the other bytes in the OR.
    auto byte = [&](int offset) { return quint32(uchar(data[at + offset])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

int bigEndian16(const QByteArray& data, int at)
{
    return int(uchar(data[at])) << 8 | int(uchar(data[at + 1]));
}

// The position after the marker byte of the next marker at or after at, and
// that byte; -1 when the data ends first.
std::pair<int, uchar> nextJpegMarker(const QByteArray& data, int at)
{
    const int size = data.size();
    while (at < size) {
        if (uchar(data[at]) != 0xFF) {
            ++at;
            continue;
        }
        // For FF FF DA at 0 this stops at index 2 and the result is {3, 0xDA}. For FF 00 the outer
        // loop resumes at the 00.
        while (at < size && uchar(data[at]) == 0xFF)
            ++at;
        if (at < size && data[at] != '\0')
            return {at + 1, uchar(data[at])};
    }
    return {-1, 0};
}

bool standsAlone(uchar marker)
{
    return marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

PngChunkWalk walkPngChunks(const QByteArray& data)
{
    static const QSet<QByteArray> costly = {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT"};
    if (!data.startsWith(kPngSignature))
        return {data, 0};
    PngChunkWalk walk{kPngSignature, 0};
    int at = kPngSignature.size();
    while (data.size() - at >= kPngChunkFrame) {
        const quint32 length = bigEndian32(data, at);
        // The loop condition keeps the subtraction from going negative. With 20 bytes left, a
        // length of 8 passes and 9 ends the walk, so chunkSize below cannot overflow.
        if (length >= 0x80000000u || length > quint32(data.size() - at - kPngChunkFrame))
            break;
        const int chunkSize = int(length) + kPngChunkFrame;
        const QByteArray type = data.mid(at + 4, 4);
        if (costly.contains(type))
            walk.costlyBytes += length;
        else
            walk.kept.append(data.constData() + at, chunkSize);
        at += chunkSize;
        if (type == "IEND")
            break;
    }
    return walk;
}

int jpegScanCount(const QByteArray& data)
{
    if (!data.startsWith("\xFF\xD8"))
        return 0;
    int scans = 0;
    int at = 2;
    while (true) {
        const auto [after, marker] = nextJpegMarker(data, at);
        if (after < 0 || marker == 0xD9)
            return scans;
        at = after;
        if (standsAlone(marker))
            continue;
        if (data.size() - at < 2)
            return scans;
        const int length = bigEndian16(data, at);
        if (length < 2)
            return scans;
        // Counted before the bounds test below, so a scan header cut short still counts.
        if (marker == 0xDA)
            ++scans;
        if (length > data.size() - at)
            return scans;
        // The length includes its own two bytes: 4 at index 10 leads to 14. After a scan header,
        // that is where the search through the entropy-coded data begins.
        at += length;
    }
}

}  // namespace Vellora
