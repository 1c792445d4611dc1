// The certificate and images compiled into veclient, checked byte for byte
// where a peer or a file format depends on it.

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSslCertificate>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A resource that cannot be opened gives an empty array, so callers notice it through their size
// checks.
QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TEST(CompiledInResources, HoldExactlyTheClientsFilesUnderItsPrefixes)
{
    QStringList found;
    for (const char* prefix : {":/cert", ":/images", ":/translations", ":/signature"}) {
        QDirIterator it(QString::fromLatin1(prefix), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
    }
    // The iterator promises no order, so the paths are sorted before comparing, and the expected
    // list has to be kept sorted too. Comparing whole lists catches an extra file as well as a
    // missing one.
    found.sort();
    const QStringList expected = {
        ":/cert/Root-R1.cer",
        ":/images/cancel.png",
        ":/images/empty.png",
        ":/images/left.png",
        ":/images/messages.png",
        ":/images/right.png",
        ":/images/updates.png",
        ":/images/vellora.png",
        ":/signature/public.key",
        ":/translations/veclient_de.qm",
        ":/translations/veclient_es.qm",
        ":/translations/veclient_ja.qm",
        ":/translations/veclient_ko.qm",
        ":/translations/veclient_ru.qm",
        ":/translations/veclient_zh.qm",
    };
    EXPECT_EQ(found.join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST(CompiledInResources, RootCertificateIsTheGlobalSignRootCaInDer)
{
    const QByteArray der = resourceBytes(QStringLiteral(":/cert/Root-R1.cer"));
    ASSERT_EQ(der.size(), 889);

    const QList<QSslCertificate> parsed = QSslCertificate::fromData(der, QSsl::Der);
    // Data that cannot be parsed gives an empty list, on which first() must not be called.
    ASSERT_EQ(parsed.size(), 1);
    const QSslCertificate& certificate = parsed.first();
    // A subject field can hold several values; joined with commas, a second value would break the
    // comparison.
    const auto subject = [&certificate](QSslCertificate::SubjectInfo field) {
        return certificate.subjectInfo(field).join(QLatin1Char(',')).toStdString();
    };
    EXPECT_EQ(subject(QSslCertificate::CommonName), "GlobalSign Root CA");
    EXPECT_EQ(subject(QSslCertificate::Organization), "GlobalSign nv-sa");
    EXPECT_EQ(subject(QSslCertificate::OrganizationalUnitName), "Root CA");
    EXPECT_EQ(subject(QSslCertificate::CountryName), "BE");
    EXPECT_TRUE(certificate.isSelfSigned());
    // Encoding the parsed certificate again must give the same bytes, so the file holds nothing
    // besides the certificate.
    EXPECT_TRUE(certificate.toDer() == der);
    // The published SHA-256 fingerprint of the root: any other certificate
    // with the same names fails here.
    EXPECT_EQ(certificate.digest(QCryptographicHash::Sha256).toHex(),
              QByteArray("ebd41040e4bb3ec742c9e381d31ef2a41a48b6685c96e7cef3c1df6cd4331c99"));
}

TEST(CompiledInResources, SignatureKeyIsAPemRsa4096PublicKey)
{
    const QByteArray pem = resourceBytes(QStringLiteral(":/signature/public.key"));
    // The size stands for the key length: an RSA 4096 key with the usual exponent takes 550 bytes
    // in DER, which become 736 base64 characters on 12 lines. With 12 line breaks, 27 bytes of
    // header and 25 of footer that makes 800.
    EXPECT_EQ(pem.size(), 800);
    EXPECT_TRUE(pem.startsWith("-----BEGIN PUBLIC KEY-----\n"));
    EXPECT_TRUE(pem.endsWith("-----END PUBLIC KEY-----\n"));
}

struct ImageCase
{
    const char* path;
    int side;
    // PNG colour type from the header: 6 RGBA, 3 palette.
    char pngColourType;
    QImage::Format loadedFormat;
};

// GoogleTest finds this overload by the argument's type and prints the path instead of the raw
// bytes of the struct.
void PrintTo(const ImageCase& image, std::ostream* out)
{
    *out << image.path;
}

// Test names may hold only letters, digits and underscores, so directory and extension are
// dropped: :/images/left.png becomes left.
std::string imageName(const testing::TestParamInfo<ImageCase>& info)
{
    return QFileInfo(QString::fromLatin1(info.param.path)).baseName().toStdString();
}

class CompiledInImage : public testing::TestWithParam<ImageCase>
{
};

TEST_P(CompiledInImage, IsAPngOfItsSizeAndColourType)
{
    const ImageCase& expected = GetParam();
    const QByteArray png = resourceBytes(QString::fromLatin1(expected.path));
    // The highest offset read below is 25, so a shorter file has to stop the test here.
    ASSERT_GT(png.size(), 26);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // A PNG starts with 8 signature bytes and the 4-byte length of its first chunk, which puts the
    // chunk type at 12. Width and height follow at 16 and 20, bit depth at 24 and colour type at
    // 25.
    EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    EXPECT_EQ(png.at(24), 8) << "bit depth";
    EXPECT_EQ(png.at(25), expected.pngColourType);

    const QImage image(QString::fromLatin1(expected.path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(expected.side, expected.side));
    EXPECT_EQ(image.format(), expected.loadedFormat);
    // For an Indexed8 image this holds only if its colour table has an entry that is not opaque,
    // so the palette images must carry transparency too.
    EXPECT_TRUE(image.hasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(Images, CompiledInImage,
                         testing::Values(ImageCase{":/images/vellora.png", 256, 6, QImage::Format_ARGB32},
                                         ImageCase{":/images/empty.png", 32, 6, QImage::Format_ARGB32},
                                         ImageCase{":/images/cancel.png", 128, 6, QImage::Format_ARGB32},
                                         ImageCase{":/images/left.png", 128, 3, QImage::Format_Indexed8},
                                         ImageCase{":/images/right.png", 128, 3, QImage::Format_Indexed8},
                                         ImageCase{":/images/messages.png", 64, 6, QImage::Format_ARGB32},
                                         ImageCase{":/images/updates.png", 64, 6, QImage::Format_ARGB32}),
                         imageName);

}  // namespace
