/*
 * Reads real files through readTrustedFile and compares what comes back, contents or reason for
 * refusal, as a single string. The fixture makes a fresh temporary directory for each test, with a
 * regular file and a symbolic link to it. The tests then vary the path, the link rule, the size
 * limit, the mode and the owner, one at a time.
 */
#include "run/trustedfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Vellora::FinalLink;
using Vellora::readTrustedFile;

namespace {

const QByteArray kContents = QByteArrayLiteral("[General]\nkey=K\n");

class TrustedRead : public testing::Test
{
protected:
    void SetUp() override
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kContents);
        file.close();
        // Set explicitly because the mode of a new file depends on the umask; with 0002 it would
        // be group-writable and refused.
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0644), 0);
        ASSERT_TRUE(QFile::link(own, link));
    }

    // The contents, or the reason the read was refused.
    static QString outcome(const QString& path, FinalLink finalLink, qint64 maxBytes = 1024)
    {
        QString refusal;
        const std::optional<QByteArray> contents = readTrustedFile(path, maxBytes, finalLink, &refusal);
        // The prefix keeps a refusal apart from contents, even empty ones.
        return contents ? QString::fromLatin1(*contents) : QStringLiteral("refused: ") + refusal;
    }

    // Declared before the two paths, whose initialisers call it.
    QTemporaryDir directory;
    const QString own = directory.filePath(QStringLiteral("own.cfg"));
    const QString link = directory.filePath(QStringLiteral("link.cfg"));
};

TEST_F(TrustedRead, OnlyARegularFileNoOneElseCanWriteIsRead)
{
    // A blocking open of a FIFO without a writer would hang, so this row also shows that the type
    // is settled first.
    const QString fifo = directory.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = QString::fromLatin1(kContents);
    const struct
    {
        const char* name;
        QString path;
        FinalLink finalLink;
        qint64 maxBytes;
        QString outcome;
    } cases[] = {
        {"own file", own, FinalLink::Refused, 1024, text},
        {"link where the file itself counts", link, FinalLink::Refused, 1024,
         QStringLiteral("refused: a symbolic link")},
        {"link to a file that counts", link, FinalLink::Followed, 1024, text},
        {"FIFO, never opened", fifo, FinalLink::Followed, 1024, QStringLiteral("refused: not a regular file")},
        {"directory", directory.path(), FinalLink::Refused, 1024, QStringLiteral("refused: not a regular file")},
        {"missing", directory.filePath(QStringLiteral("missing")), FinalLink::Refused, 1024,
         QStringLiteral("refused: No such file or directory")},
        {"larger than allowed", own, FinalLink::Refused, kContents.size() - 1,
         QStringLiteral("refused: larger than %1 bytes").arg(kContents.size() - 1)},
        {"exactly as large as allowed", own, FinalLink::Refused, kContents.size(), text},
    };
    // kContents has 16 bytes: a limit of 16 reads it, 15 refuses it.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.path, c.finalLink, c.maxBytes), c.outcome) << c.name;

    // Both names lead to this one file, so following the link must judge its target's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0664), 0);
    EXPECT_EQ(outcome(own, FinalLink::Refused), QStringLiteral("refused: writable by group or others"));
    EXPECT_EQ(outcome(link, FinalLink::Followed), QStringLiteral("refused: writable by group or others"));
}

TEST_F(TrustedRead, AFileOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root";
    // Root runs this, so the new owner is neither root nor the current user; the mode stays 0644,
    // leaving the owner as the sole reason.
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    EXPECT_EQ(outcome(own, FinalLink::Refused), QStringLiteral("refused: owned by another user"));
    EXPECT_EQ(outcome(link, FinalLink::Followed), QStringLiteral("refused: owned by another user"));
}

}  // namespace
