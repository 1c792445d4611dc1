// The bound every image the client decodes is held to, at its edges: the
// sides, the bytes decoded as the decoder will allocate them, the file size,
// and formats whose size cannot be known before decoding.
#include "boundedimage.h"
#include "imagebomb.h"
#include "testimages.h"

#include "casename.h"
#include "parameters/config.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray rgbaPng(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return encoded(image, "PNG");
}

struct DecodeCase
{
    const char* name;
    QByteArray (*data)();
    const char* refusal;  // empty: decoded
};

void PrintTo(const DecodeCase& decodeCase, std::ostream* out)
{
    *out << decodeCase.name;
}

class BoundedImageDecode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(BoundedImageDecode, DecodesWithinTheBoundAndRefusesBeyondIt)
{
    const Vellora::BoundedImage bounded = Vellora::decodeBoundedImage(GetParam().data());
    EXPECT_EQ(bounded.refusal, QString::fromLatin1(GetParam().refusal));
    EXPECT_EQ(bounded.image.isNull(), *GetParam().refusal != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Edges, BoundedImageDecode,
    testing::Values(DecodeCase{"grey 4096 x 4096, 16 MiB", [] { return blackPng(4096, 4096, 8); }, ""},
                    DecodeCase{"grey 4097 x 1", [] { return blackPng(4097, 1, 8); },
                               "4097 x 1 pixels is more than 4096 x 4096"},
                    DecodeCase{"32 bits 4096 x 4096, 64 MiB", [] { return rgbaPng(4096); },
                               "67108864 bytes decoded is more than 16777216"},
                    DecodeCase{"32 bits 2048 x 2048, 16 MiB", [] { return rgbaPng(2048); }, ""},
                    DecodeCase{"GIF of one pixel", [] { return screenGif(1, 1); }, ""},
                    DecodeCase{"GIF screen 16383 x 16383", [] { return screenGif(16383, 16383); },
                               "16383 x 16383 pixels is more than 4096 x 4096"},
                    DecodeCase{"GIF screen 2048 x 2049 at 32 bits", [] { return screenGif(2048, 2049); },
                               "16785408 bytes decoded is more than 16777216"},
                    DecodeCase{"GIF screen 2048 x 2048", [] { return screenGif(2048, 2048); }, ""},
                    DecodeCase{"ICO", [] { return encoded(QImage(16, 16, QImage::Format_ARGB32), "ICO"); },
                               "the size of ico images cannot be known before decoding"}),
    CaseNameOf());

// A small picture in a file padded after its end to size bytes.
QString paddedImageFile(const QTemporaryDir& directory, qint64 size)
{
    const QString name = directory.filePath(QStringLiteral("padded%1.png").arg(size));
    QByteArray bytes = solidImage(Qt::green, "PNG");
    bytes.append(QByteArray(int(size - bytes.size()), '\0'));
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == size ? name : QString();
}

TEST(BoundedImageFile, AFileBeyondSixteenMebibytesIsLeftOutAndOneAtTheBoundShown)
{
    QTemporaryDir directory;
    const QString log = directory.filePath(QStringLiteral("run.log"));
    Vellora::Config::Instance()->setLogging(log);
    constexpr qint64 kBound = 16 * 1024 * 1024;
    const QString atTheBound = paddedImageFile(directory, kBound);
    const QString beyond = paddedImageFile(directory, kBound + 1);
    ASSERT_FALSE(atTheBound.isEmpty() || beyond.isEmpty());

    EXPECT_FALSE(Vellora::boundedPixmapFromFile(atTheBound).isNull());
    EXPECT_TRUE(Vellora::boundedPixmapFromFile(beyond).isNull());
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(logFile.readAll()),
              QStringLiteral("LOG: Image left out: %1 the file is larger than 16777216 bytes \n").arg(beyond));
    Vellora::Config::Instance()->setLogging(QString());
}

}  // namespace
