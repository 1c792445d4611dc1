// The walks over PNG chunks and JPEG markers, as tables of hand-made files.
#include "fetch/imagestructure.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

// Eight bytes; with one of them missing the data no longer counts as a PNG, as the case
// "SignatureCutShort" shows.
const QByteArray kSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

// PNG stores lengths with the highest byte first: 13 becomes 00 00 00 0D.
QByteArray bigEndian(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// A chunk with a CRC of zero bytes: the walk does not read it.
QByteArray chunk(const char* type, const QByteArray& data = QByteArray("data"))
{
    // The length covers the data alone, not the type or the CRC. With the default data a chunk is
    // 4 + 4 + 4 + 4 = 16 bytes, with empty data 12, the least a chunk can have.
    return bigEndian(quint32(data.size())) + type + data + QByteArray(4, '\0');
}

// The parts are joined as they are, so a case can also pass a cut chunk or loose bytes.
QByteArray png(std::initializer_list<QByteArray> chunks)
{
    QByteArray bytes = kSignature;
    for (const QByteArray& each : chunks)
        bytes += each;
    return bytes;
}

struct PngCase
{
    const char* name;
    QByteArray data;
    QByteArray kept;
    // The data bytes of the chunks taken out, without the 12 bytes around each of them.
    qint64 costlyBytes;
};

void PrintTo(const PngCase& pngCase, std::ostream* out)
{
    *out << pngCase.name;
}

class PngChunks : public testing::TestWithParam<PngCase>
{
};

TEST_P(PngChunks, KeepWhatShowsThePixelsAndCountTheRest)
{
    const Vellora::PngChunkWalk walk = Vellora::walkPngChunks(GetParam().data);
    // Compared as hexadecimal text, so that a failure prints readable bytes.
    EXPECT_EQ(walk.kept.toHex(), GetParam().kept.toHex());
    EXPECT_EQ(walk.costlyBytes, GetParam().costlyBytes);
}

// These three must stand above the table, since constants of one file are initialised from top to
// bottom and the table copies them.
const QByteArray kHeader = chunk("IHDR", QByteArray(13, '\1'));
const QByteArray kData = chunk("IDAT", QByteArray("pixels"));
const QByteArray kEnd = chunk("IEND", QByteArray());

// Five costly chunks with four bytes each give 20. A costly chunk behind IEND is not counted,
// because the walk has ended by then. In "AChunkCutShortEndsTheWalk" the text before the cut still
// counts its 4, while the image data lacking one CRC byte is dropped whole. The length 0x7FFFFFFF
// would overflow a signed 32-bit sum once 12 is added, so it must be checked without that
// addition. Eleven bytes at the end are one too few for a chunk.
INSTANTIATE_TEST_SUITE_P(
    Walks, PngChunks,
    testing::Values(
        PngCase{"NoPng", QByteArray("GIF89a\x01\0\x01\0", 10), QByteArray("GIF89a\x01\0\x01\0", 10), 0},
        PngCase{"SignatureCutShort", kSignature.left(7), kSignature.left(7), 0},
        PngCase{"SignatureAlone", kSignature, kSignature, 0},
        PngCase{"TextProfilesAndPalettesGo",
                png({kHeader, chunk("tEXt"), chunk("zTXt"), chunk("iTXt"), chunk("iCCP"), chunk("sPLT"), kData, kEnd}),
                png({kHeader, kData, kEnd}), 20},
        PngCase{"OtherChunksStayInTheirOrder",
                png({kHeader, chunk("gAMA"), chunk("PLTE"), chunk("tRNS"), chunk("pHYs"), chunk("vpAg"), chunk("eXIf"),
                     kData, chunk("IDAT"), kEnd}),
                png({kHeader, chunk("gAMA"), chunk("PLTE"), chunk("tRNS"), chunk("pHYs"), chunk("vpAg"), chunk("eXIf"),
                     kData, chunk("IDAT"), kEnd}),
                0},
        PngCase{"TextAfterTheDataGoesToo", png({kHeader, kData, chunk("zTXt"), chunk("tEXt", QByteArray()), kEnd}),
                png({kHeader, kData, kEnd}), 4},
        PngCase{"TypesDifferingInCaseStay", png({kHeader, chunk("TEXt"), chunk("tEXT"), chunk("ztxt"), kData, kEnd}),
                png({kHeader, chunk("TEXt"), chunk("tEXT"), chunk("ztxt"), kData, kEnd}), 0},
        PngCase{"NothingAfterTheEnd", png({kHeader, kData, kEnd, chunk("zTXt"), kData, kEnd, QByteArray("tail")}),
                png({kHeader, kData, kEnd}), 0},
        PngCase{"AChunkCutShortEndsTheWalk", png({kHeader, chunk("tEXt"), kData.left(kData.size() - 1)}),
                png({kHeader}), 4},
        PngCase{"ALengthOfTwoToTheThirtyFirstEndsTheWalk",
                png({kHeader, bigEndian(0x80000000u) + "IDAT" + QByteArray(64, 'x')}), png({kHeader}), 0},
        PngCase{"AlmostTheLargestLengthEndsTheWalk", png({kHeader, bigEndian(0x7FFFFFFFu) + "zTXt" + "data"}),
                png({kHeader}), 0},
        PngCase{"LessThanAChunkAtTheEndIsDropped", png({kHeader, kData, QByteArray(11, '\0')}), png({kHeader, kData}),
                0}),
    CaseNameOf());

// A marker and its segment: the length counts itself.
QByteArray segment(uchar marker, const QByteArray& data = QByteArray("xy"))
{
    // The two bytes of the length are part of it: for "xy" it is 4, and the segment reads FF,
    // marker, 00 04, "xy".
    const int length = data.size() + 2;
    const char head[] = {'\xFF', char(marker), char(length >> 8), char(length)};
    return QByteArray(head, 4) + data;
}

// The two markers stand alone: no length follows them.
const QByteArray kSoi = QByteArray::fromHex("ffd8");
const QByteArray kEoi = QByteArray::fromHex("ffd9");
const QByteArray kFrame = segment(0xC2, QByteArray(9, '\1'));  // progressive
// A start of scan and its entropy-coded data, stuffed bytes and restarts included.
const QByteArray kScan = segment(0xDA, QByteArray(6, '\2')) + QByteArray::fromHex("12da34ff0056ffd0da78");

// Puts the start marker in front but adds no end marker; cases that need one pass kEoi.
QByteArray jpeg(std::initializer_list<QByteArray> parts)
{
    QByteArray bytes = kSoi;
    for (const QByteArray& part : parts)
        bytes += part;
    return bytes;
}

// Each copy of kScan must count once. Its coded data holds DA bytes, but none straight after an
// FF, and its FF bytes belong to a stuffed zero or a restart marker.
QByteArray scans(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += kScan;
    return bytes;
}

struct JpegCase
{
    const char* name;
    QByteArray data;
    // The number of scans the walk must report for the data, which may be fewer than the scan
    // markers in it.
    int scans;
};

void PrintTo(const JpegCase& jpegCase, std::ostream* out)
{
    *out << jpegCase.name;
}

class JpegScans : public testing::TestWithParam<JpegCase>
{
};

TEST_P(JpegScans, AreCountedAsADecoderMeetsThem)
{
    // Broken data is no error here: the walk returns the number it had reached.
    EXPECT_EQ(Vellora::jpegScanCount(GetParam().data), GetParam().scans);
}

// A segment is jumped over by its length, so the seven scans of the thumbnail stay unseen. For the
// fill bytes, mid(1) removes the first scan's own FF and the last of the five takes its place.
// segment(0xDA, "ab") has six bytes and length 4; cut to five it keeps its length and counts,
// while "ffdaff" has half a length and does not. A length of 1 cannot even cover itself and ends
// the walk before the four scans behind it.
INSTANTIATE_TEST_SUITE_P(
    Walks, JpegScans,
    testing::Values(
        JpegCase{"NoJpeg", kEoi + scans(3), 0}, JpegCase{"SoiAlone", kSoi, 0}, JpegCase{"Empty", QByteArray(), 0},
        JpegCase{"OneScan", jpeg({segment(0xE0), segment(0xDB), kFrame, segment(0xC4), scans(1), kEoi}), 1},
        JpegCase{"ManyScans", jpeg({kFrame, scans(1000), kEoi}), 1000},
        JpegCase{"NoneAfterTheEnd", jpeg({kFrame, scans(2), kEoi, scans(5)}), 2},
        JpegCase{
            "NoneInAThumbnail",
            jpeg({segment(0xE1, QByteArray("Exif\0\0", 6) + jpeg({kFrame, scans(7), kEoi})), kFrame, scans(1), kEoi}),
            1},
        JpegCase{"NoneInOtherSegments", jpeg({segment(0xFE, QByteArray::fromHex("ffdaffda0004")), kFrame, kEoi}), 0},
        JpegCase{"BytesBetweenSegmentsAreSkipped", jpeg({kFrame, QByteArray("junk\0", 5), scans(1), kEoi}), 1},
        JpegCase{"FillBytesBeforeAMarker", jpeg({kFrame, QByteArray(5, '\xFF') + scans(2).mid(1), kEoi}), 2},
        JpegCase{"StandAloneMarkersCarryNoLength",
                 jpeg({QByteArray::fromHex("ffd0ff01ffd7ffd8"), kFrame, scans(3), kEoi}), 3},
        JpegCase{"AScanRunningPastTheEndCounts", jpeg({kFrame, scans(2), segment(0xDA, "ab").left(5)}), 3},
        JpegCase{"AScanWithoutItsLengthDoesNot", jpeg({kFrame, scans(2), QByteArray::fromHex("ffdaff")}), 2},
        JpegCase{"ALengthBelowTwoEndsTheWalk", jpeg({kFrame, QByteArray::fromHex("ffc40001"), scans(4), kEoi}), 0},
        JpegCase{"WithoutEndOfImage", jpeg({kFrame, scans(4)}), 4}),
    CaseNameOf());

}  // namespace
