// The bound every image the client decodes is held to, at its edges: the
// structure that costs beyond the header, the sides, the bytes held as the
// client holds them, the file size, formats whose size cannot be known before
// decoding, and the decoding's own stop.
#include "boundedimage.h"
#include "imagebomb.h"
#include "imagedecoder.h"
#include "testimages.h"

#include "casename.h"
#include "parameters/config.h"
#include "testdeadline.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Writes the picture into memory through Qt's own image writer. The bytes stay empty if Qt has no
// writer for format, so a case built on it needs a format Qt can write.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Text, a profile and a palette of total bytes together, in the chunks of a PNG.
QByteArray pngWithCostlyChunks(int total)
{
    // The profile and the palette below take 1000 bytes each (5 + 995 and 3 + 997), and the text
    // takes the rest. For a total of 65536 that is 63536 bytes: 8 of keyword and 63528 of text.
    // total must be at least 2008, or the text's fill length goes negative.
    const int text = total - 2 * 1000;
    // The lengths are given by hand because each prefix holds a zero byte, at which a QByteArray
    // made from the bare literal would end. Only the chunks' data counts towards total, not their
    // length, type or checksum.
    return pngWithChunks({{"iCCP", QByteArray("icc\0\0", 5) + QByteArray(995, 'x')},
                          {"tEXt", QByteArray("Comment\0", 8) + QByteArray(text - 8, 't')},
                          {"sPLT", QByteArray("p\0\x08", 3) + QByteArray(997, '\0')}});
}

// A picture that keeps its alpha channel at 4 bytes a pixel, so a side of 2048 is held as 16777216
// bytes. The fill matters: QImage leaves new pixels uninitialised, and one colour throughout also
// compresses to a small file.
QByteArray rgbaPng(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return encoded(image, "PNG");
}

// One image and what must become of it. The image is a function rather than bytes, so the large
// ones are built when their own case runs and not while the table is set up.
struct DecodeCase
{
    const char* name;
    QByteArray (*data)();
    const char* refusal;  // empty: decoded
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const DecodeCase& decodeCase, std::ostream* out)
{
    *out << decodeCase.name;
}

class BoundedImageDecode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(BoundedImageDecode, DecodesWithinTheBoundAndRefusesBeyondIt)
{
    // Checks the header and decodes in one call, whereas the tests further down take the two steps
    // apart.
    const Vellora::BoundedImage bounded = Vellora::decodeBoundedImage(GetParam().data());
    // The whole text is compared, so a case also fails if the image is refused by a different rule
    // than the one it is meant for.
    EXPECT_EQ(bounded.refusal, QString::fromLatin1(GetParam().refusal));
    // An image and a refusal exclude each other: a null image must come with a text, and a decoded
    // one with none.
    EXPECT_EQ(bounded.image.isNull(), *GetParam().refusal != '\0');
}

// Bytes held are counted at 4 a pixel even for grey or 1 bit files: 2048 x 2048 x 4 is exactly
// 16777216 and passes, and one more row adds 8192 and is refused. 4097 x 1 would hold only 16388
// bytes, so the side alone refuses it, and 16383 x 16383 breaks both rules but is reported by its
// sides. The text that inflates to 7.9 MB passes because the chunk bound counts bytes as stored.
INSTANTIATE_TEST_SUITE_P(
    Edges, BoundedImageDecode,
    testing::Values(
        DecodeCase{"grey 4096 x 4096, held as 64 MiB", [] { return blackPng(4096, 4096, 8); },
                   "67108864 bytes held is more than 16777216"},
        DecodeCase{"grey 2048 x 2048, held as 16 MiB", [] { return blackPng(2048, 2048, 8); }, ""},
        DecodeCase{"1 bit 2048 x 2049, held as 16 MiB and 32 KiB", [] { return blackPng(2048, 2049, 1); },
                   "16785408 bytes held is more than 16777216"},
        DecodeCase{"grey 4096 x 1", [] { return blackPng(4096, 1, 8); }, ""},
        DecodeCase{"grey 4097 x 1", [] { return blackPng(4097, 1, 8); }, "4097 x 1 pixels is more than 4096 x 4096"},
        DecodeCase{"32 bits 4096 x 4096, 64 MiB", [] { return rgbaPng(4096); },
                   "67108864 bytes held is more than 16777216"},
        DecodeCase{"32 bits 2048 x 2048, 16 MiB", [] { return rgbaPng(2048); }, ""},
        DecodeCase{"GIF of one pixel", [] { return screenGif(1, 1); }, ""},
        DecodeCase{"GIF screen 16383 x 16383", [] { return screenGif(16383, 16383); },
                   "16383 x 16383 pixels is more than 4096 x 4096"},
        DecodeCase{"GIF screen 2048 x 2049 at 32 bits", [] { return screenGif(2048, 2049); },
                   "16785408 bytes held is more than 16777216"},
        DecodeCase{"GIF screen 2048 x 2048", [] { return screenGif(2048, 2048); }, ""},
        DecodeCase{"ICO", [] { return encoded(QImage(16, 16, QImage::Format_ARGB32), "ICO"); },
                   "the size of ico images cannot be known before decoding"},
        DecodeCase{"PNG with 64 KiB of text, a profile and a palette", [] { return pngWithCostlyChunks(65536); }, ""},
        DecodeCase{"PNG with 64 KiB and 1 byte of them", [] { return pngWithCostlyChunks(65537); },
                   "65537 bytes of text, profile and palette chunks is more than 65536"},
        DecodeCase{"PNG with a small text that inflates to 7.9 MB", [] { return pngWithText(1, 7'900'000); }, ""},
        DecodeCase{"JPEG of 32 scans", [] { return progressiveJpeg(16, 32); }, ""},
        DecodeCase{"JPEG of 33 scans", [] { return progressiveJpeg(16, 33); }, "33 scans is more than 32"}),
    CaseNameOf());

// The decoding ends once its CPU time is spent or it is told to stop, with
// what the decoder read so far thrown away, whatever the format.
TEST(BoundedImageDecodeStop, EndsTheDecodingWhateverTheFormat)
{
    const std::atomic<bool> unstopped{false};
    // Set before the decoding starts, so the stop does not depend on the timing of a second
    // thread.
    const std::atomic<bool> stopped{true};
    for (const char* format : {"PNG", "JPEG", "GIF", "BMP"}) {
        SCOPED_TRACE(format);
        // Qt reads GIF but has no writer for it, so that file comes from screenGif. Wrapping the
        // name in a QByteArray compares the text and not two pointers.
        const Vellora::CheckedImage checked =
            Vellora::checkImage(format == QByteArray("GIF") ? screenGif(16, 16) : solidImage(Qt::green, format));
        // With the header accepted, a refusal further down can only come from the decoding itself.
        ASSERT_TRUE(checked.size.refusal.isEmpty());
        // The same checked image must decode under the default allowance first; otherwise the two
        // null images below would prove nothing.
        EXPECT_FALSE(Vellora::decodeCheckedImage(checked, unstopped).image.isNull());
        // An allowance of 0 ms is spent at once on a machine of any speed, so no slow image is
        // needed.
        const Vellora::BoundedImage spent =
            Vellora::decodeCheckedImage(checked, unstopped, std::chrono::milliseconds(0));
        EXPECT_TRUE(spent.image.isNull());
        EXPECT_EQ(spent.refusal, QStringLiteral("its decoding took more than 0 ms of CPU time"));
        const Vellora::BoundedImage ended = Vellora::decodeCheckedImage(checked, stopped);
        EXPECT_TRUE(ended.image.isNull());
        EXPECT_EQ(ended.refusal, QStringLiteral("its decoding was stopped"));
    }
}

// Images decoded off the asking thread come back on it, one by one, in the
// order asked, refused as they would be at once, encoded when asked for.
TEST(ImageDecoderThread, DeliversEachResultInTheOrderAsked)
{
    Vellora::ImageDecoder decoder;
    QList<Vellora::ImageDecoder::Result> results;
    // Connected without a context object, the lambda runs in the thread that emits. Appending
    // without a lock therefore relies on decoded being emitted on this thread.
    QObject::connect(&decoder, &Vellora::ImageDecoder::decoded,
                     [&results](const Vellora::ImageDecoder::Result& result) { results << result; });
    // The last argument is the format to encode the result in, and an empty one asks for no
    // encoding.
    decoder.decode(QStringLiteral("green"), Vellora::checkImage(solidImage(Qt::green, "PNG")), QByteArray());
    // Already refused by checkImage, yet it must wait its turn between the other two, and it gets
    // no encoded bytes although PNG was asked for.
    decoder.decode(QStringLiteral("scans"), Vellora::checkImage(progressiveJpeg(16, 33)), QByteArray("png"));
    decoder.decode(QStringLiteral("jpeg"), Vellora::checkImage(solidImage(Qt::green, "JPEG")), QByteArray("png"));

    // qWaitFor runs the event loop, through which results reach this thread. It is an ASSERT
    // because the indexes below would run past the end of a shorter list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 3; }, testDeadlineMs()));
    EXPECT_EQ(results[0].name, QStringLiteral("green"));
    EXPECT_FALSE(results[0].bounded.image.isNull());
    EXPECT_TRUE(results[0].encoded.isEmpty());
    EXPECT_EQ(results[1].name, QStringLiteral("scans"));
    EXPECT_EQ(results[1].bounded.refusal, QStringLiteral("33 scans is more than 32"));
    EXPECT_TRUE(results[1].encoded.isEmpty());
    EXPECT_EQ(results[2].name, QStringLiteral("jpeg"));
    EXPECT_EQ(results[2].bounded.image.size(), QSize(16, 16));
    // The source was a JPEG, so a PNG signature shows that the bytes were encoded anew from the
    // decoded picture.
    EXPECT_TRUE(results[2].encoded.startsWith("\x89PNG"));
}

// Destroyed with work still queued, it stops and delivers nothing more.
TEST(ImageDecoderThread, StopsWhenDestroyedAndDeliversNothingAfter)
{
    // Declared outside the block so that it outlives the decoder whose signal writes to it.
    int delivered = 0;
    {
        Vellora::ImageDecoder decoder;
        QObject::connect(&decoder, &Vellora::ImageDecoder::decoded, [&delivered] { ++delivered; });
        // The largest square within the bound. Decoding and encoding it 50 times takes long enough
        // for work to be left when the block ends.
        const Vellora::CheckedImage grey = Vellora::checkImage(blackPng(2048, 2048, 8));
        for (int i = 0; i < 50; ++i)
            decoder.decode(QString::number(i), grey, QByteArray("png"));
    }
    // The block never runs the event loop, so a delivery posted before the destruction would
    // arrive here and be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

// A small picture in a file padded after its end to size bytes.
QString paddedImageFile(const QTemporaryDir& directory, qint64 size)
{
    // The size is part of the name, so the two files of one directory do not overwrite each other.
    const QString name = directory.filePath(QStringLiteral("padded%1.png").arg(size));
    QByteArray bytes = solidImage(Qt::green, "PNG");
    // A PNG decoder stops at the end chunk, so the zeros change the file's size and not its
    // picture. size must not be below the length of the small PNG.
    bytes.append(QByteArray(int(size - bytes.size()), '\0'));
    QFile file(name);
    // A null name reports a file that could not be written in full, which the caller asserts on.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == size ? name : QString();
}

TEST(BoundedImageFile, AFileBeyondSixteenMebibytesIsLeftOutAndOneAtTheBoundShown)
{
    QTemporaryDir directory;
    const QString log = directory.filePath(QStringLiteral("run.log"));
    // Config::Instance() is shared by the whole process, so the log set here stays in force until
    // the last line of the test takes it back.
    Vellora::Config::Instance()->setLogging(log);
    constexpr qint64 kBound = 16 * 1024 * 1024;
    const QString atTheBound = paddedImageFile(directory, kBound);
    const QString beyond = paddedImageFile(directory, kBound + 1);
    ASSERT_FALSE(atTheBound.isEmpty() || beyond.isEmpty());

    EXPECT_FALSE(Vellora::boundedPixmapFromFile(atTheBound).isNull());
    EXPECT_TRUE(Vellora::boundedPixmapFromFile(beyond).isNull());
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    // Comparing the whole log also proves that the file of exactly 16777216 bytes was shown
    // without a word. The space before the line end belongs to the log's format.
    EXPECT_EQ(QString::fromUtf8(logFile.readAll()),
              QStringLiteral("LOG: Image left out: %1 the file is larger than 16777216 bytes \n").arg(beyond));
    // Later tests in this process must not log into a directory that is deleted with this test.
    Vellora::Config::Instance()->setLogging(QString());
}

}  // namespace
