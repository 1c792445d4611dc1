// File and data checksums, against the coreutils tools as the reference.
#include "fetch/security.h"
#include "testdeadline.h"

#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <openssl/err.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using Vellora::Security;

namespace {

// The digests of "abc", written out.
const QString kAbcMd5 = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
const QString kAbcSha1 = QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
const QString kAbcSha256 = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QString kEmptySha1 = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// size bytes that differ from one 256 KiB read to the next, written in
// blocks so that a 100 MB file takes a moment, not a minute.
QString writePatternFile(const QTemporaryDir& dir, qint64 size)
{
    QByteArray block(1000003, Qt::Uninitialized);  // no multiple of the read size
    quint32 state = 2463534242u;
    for (char& byte : block) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    const QString path = dir.filePath(QStringLiteral("pattern.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    for (qint64 left = size; left > 0;) {
        const qint64 count = qMin<qint64>(left, block.size());
        file.write(block.constData(), count);
        left -= count;
    }
    return path;
}

// The first field of "<tool> <file>", as the tool prints it.
QString toolChecksum(const QString& tool, const QString& file)
{
    const ProgramResult result = runProgram(tool, {file}, QProcessEnvironment::systemEnvironment(), QDir::currentPath(),
                                            testDeadlineMs(std::chrono::seconds(120)));
    EXPECT_EQ(result.exitCode, 0) << tool.toStdString();
    return QString::fromLatin1(result.standardOutput.split(' ').first());
}

struct Algorithm
{
    const char* name;
    const char* tool;
};

void PrintTo(const Algorithm& algorithm, std::ostream* os)
{
    *os << algorithm.name;
}

const Algorithm kAlgorithms[] = {
    {"md5", "md5sum"},       {"sha1", "sha1sum"},     {"sha224", "sha224sum"},
    {"sha256", "sha256sum"}, {"sha384", "sha384sum"}, {"sha512", "sha512sum"},
};

// Empty, one byte, exactly one 256 KiB read, one read and a byte, and 100 MB.
const qint64 kSizes[] = {0, 1, 262144, 262145, 100000000};

class FileChecksum : public testing::TestWithParam<std::tuple<Algorithm, qint64>>
{
};

TEST_P(FileChecksum, EqualsTheCoreutilsTool)
{
    const Algorithm algorithm = std::get<0>(GetParam());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = writePatternFile(dir, std::get<1>(GetParam()));
    const QString expected = toolChecksum(QString::fromLatin1(algorithm.tool), file);
    ASSERT_FALSE(expected.isEmpty());

    const QString name = QString::fromLatin1(algorithm.name);
    EXPECT_EQ(Security::generateChecksum(file, name), expected);
    EXPECT_TRUE(Security::validateChecksum(file, expected.toUpper(), name.toUpper()));
    if (name == QLatin1String("sha1")) {
        EXPECT_EQ(Security::generateChecksum(file), expected);
        EXPECT_TRUE(Security::validateChecksum(file, expected));
    }
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

INSTANTIATE_TEST_SUITE_P(EveryAlgorithmAndSize, FileChecksum,
                         testing::Combine(testing::ValuesIn(kAlgorithms), testing::ValuesIn(kSizes)),
                         [](const testing::TestParamInfo<FileChecksum::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "Of"
                                    + std::to_string(std::get<1>(info.param)) + "Bytes";
                         });

class ChecksumRules : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_abc = writeFile(m_dir, QStringLiteral("abc.txt"), "abc");
    }

    QTemporaryDir m_dir;
    QString m_abc;
};

TEST_F(ChecksumRules, GenerateTakesOnlyExactLowerCaseNamesAndFallsBackToSha1)
{
    EXPECT_EQ(Security::generateChecksum(m_abc, QStringLiteral("md5")), kAbcMd5);
    EXPECT_EQ(Security::generateChecksum(m_abc, QStringLiteral("sha256")), kAbcSha256);
    for (const char* name : {"SHA256", "Sha256", "MD5", "", "sha-256", "sha3-256", "md4", " sha256"})
        EXPECT_EQ(Security::generateChecksum(m_abc, QString::fromLatin1(name)), kAbcSha1) << '"' << name << '"';
    EXPECT_EQ(Security::generateChecksum(m_abc), kAbcSha1);
}

TEST_F(ChecksumRules, ValidateLowerCasesTheAlgorithmName)
{
    EXPECT_TRUE(Security::validateChecksum(m_abc, kAbcSha256, QStringLiteral("SHA256")));
    EXPECT_TRUE(Security::validateChecksum(m_abc, kAbcMd5, QStringLiteral("Md5")));
    EXPECT_FALSE(Security::validateChecksum(m_abc, kAbcSha1, QStringLiteral("SHA256")));
    EXPECT_TRUE(Security::validateChecksum(m_abc, kAbcSha1, QStringLiteral("no such digest")));
}

TEST_F(ChecksumRules, ExpectedValueIsComparedWithoutCaseButWithoutTrimming)
{
    EXPECT_TRUE(Security::validateChecksum(m_abc, kAbcSha256.toUpper(), QStringLiteral("sha256")));
    EXPECT_TRUE(Security::validateChecksum(m_abc, kAbcSha1.toUpper()));
    EXPECT_TRUE(Security::validateChecksumData("abc", kAbcSha1.toUpper()));
    for (const QString& padded :
         {kAbcSha1 + QLatin1Char(' '), kAbcSha1 + QLatin1Char('\n'), QLatin1Char(' ') + kAbcSha1}) {
        EXPECT_FALSE(Security::validateChecksum(m_abc, padded, QStringLiteral("sha1")));
        EXPECT_FALSE(Security::validateChecksum(m_abc, padded));
        EXPECT_FALSE(Security::validateChecksumData("abc", padded));
    }
}

TEST_F(ChecksumRules, EmptyInputGivesTheDigestOfNoBytes)
{
    const QString empty = writeFile(m_dir, QStringLiteral("empty"), QByteArray());
    EXPECT_EQ(Security::generateChecksum(empty), kEmptySha1);
    EXPECT_EQ(Security::generateChecksum(empty, QStringLiteral("sha1")), kEmptySha1);
    EXPECT_EQ(Security::generateChecksumData(QByteArray()), kEmptySha1);
}

TEST_F(ChecksumRules, DataChecksumIsSha1OfTheBytes)
{
    EXPECT_EQ(Security::generateChecksumData("abc"), kAbcSha1);
    EXPECT_TRUE(Security::validateChecksumData("abc", kAbcSha1));
    EXPECT_FALSE(Security::validateChecksumData("abd", kAbcSha1));
}

// A body checked while it is written gets the verdict its saved file gets,
// however it arrives in pieces.
TEST_F(ChecksumRules, ACheckOverPiecesGivesTheVerdictOfTheSavedFile)
{
    const struct
    {
        const char* algorithm;
        QString expected;
        QByteArrayList pieces;
        bool matches;
    } cases[] = {
        {"SHA256", kAbcSha256.toUpper(), {"ab", "c"}, true},
        {"Md5", kAbcMd5, {"a", "", "bc"}, true},
        {"no such digest", kAbcSha1, {"abc"}, true},
        {"sha1", kEmptySha1, {}, true},
        {"sha256", kAbcSha256, {"ab", "d"}, false},
        {"sha1", kAbcSha1 + QLatin1Char(' '), {"abc"}, false},
        {"SHA256", kAbcSha1, {"a", "bc"}, false},
    };
    for (const auto& c : cases) {
        const QString algorithm = QString::fromLatin1(c.algorithm);
        SCOPED_TRACE(c.algorithm + (" over " + c.pieces.join('|')).toStdString());
        Vellora::ChecksumCheck check(c.expected, algorithm);
        for (const QByteArray& piece : c.pieces)
            check.add(piece);
        EXPECT_EQ(check.matches(), c.matches);
        const QString saved = writeFile(m_dir, QStringLiteral("saved"), c.pieces.join());
        EXPECT_EQ(Security::validateChecksum(saved, c.expected, algorithm), c.matches);
    }
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

// An unreadable file has no checksum: it must never pass for the digest of
// whatever part of it was read.
TEST_F(ChecksumRules, FileThatCannotBeReadGivesNoChecksum)
{
    for (const QString& path : {m_dir.filePath(QStringLiteral("missing")), m_dir.path()}) {
        EXPECT_TRUE(Security::generateChecksum(path).isEmpty()) << path.toStdString();
        EXPECT_TRUE(Security::generateChecksum(path, QStringLiteral("sha256")).isEmpty()) << path.toStdString();
        EXPECT_FALSE(Security::validateChecksum(path, kEmptySha1));
        EXPECT_TRUE(Security::validateChecksum(path, QString()));
        EXPECT_TRUE(Security::validateChecksum(path, QString(), QStringLiteral("md5")));
    }
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

}  // namespace
