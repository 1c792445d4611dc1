// The runner's file copy, also the client's -copy utility.
#include "install/commander.h"
#include "parameters/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Vellora::Commander;

namespace {

// Each test works in a temporary directory of its own, and its files are named relative to it.
class FileCopy : public testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A failed ASSERT leaves this helper but not the test that called it. Permissions are set
    // after closing, so that a read-only mode does not get in the way of writing the contents.
    void write(const QString& name, const QByteArray& contents,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        // The marker keeps a missing file apart from an empty one in the comparisons.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Nothing but the named entries: no temporary file is left behind.
    QStringList entries() const
    {
        // QDir::System is needed for links that lead nowhere to be listed. The list is sorted by
        // name, so the expected lists below are in alphabetical order.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    QTemporaryDir m_dir;
};

TEST_F(FileCopy, ReplacesAnExistingFileAndTakesTheSourcesPermissions)
{
    // 3145745 bytes: too many for one small buffer, and an odd number, so that a copy in blocks of
    // an even size ends with a partly filled one.
    const QByteArray contents = QByteArray(3 * 1024 * 1024 + 17, 'p');
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    write(QStringLiteral("new"), contents, executable);
    write(QStringLiteral("old"), "old contents");

    EXPECT_TRUE(Commander::copy(path(QStringLiteral("new")), path(QStringLiteral("old"))));
    EXPECT_EQ(read(QStringLiteral("old")), contents);
    // The mask leaves out the digit 0x0700, Qt's rights of the current user, which QFileInfo adds
    // and the constant above lacks. What is compared is owner, group and others: 0x7050 here.
    EXPECT_EQ(QFileInfo(path(QStringLiteral("old"))).permissions() & 0x7077, executable & 0x7077);
    EXPECT_EQ(entries(), (QStringList{"new", "old"}));
}

TEST_F(FileCopy, MakesAMissingDestination)
{
    // Without a write right, these permissions would block the copy's own writing if they were put
    // on the new file too early.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    write(QStringLiteral("a"), "a", readOnly);
    EXPECT_TRUE(Commander::copy(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    EXPECT_EQ(read(QStringLiteral("b")), "a");
    EXPECT_EQ(QFileInfo(path(QStringLiteral("b"))).permissions() & 0x7077, readOnly & 0x7077);
    EXPECT_EQ(entries(), (QStringList{"a", "b"}));
}

TEST_F(FileCopy, MissingSourceLeavesTheDestination)
{
    write(QStringLiteral("b"), "keep");
    // The old contents must survive, so the source has to be found before the destination is
    // touched.
    EXPECT_FALSE(Commander::copy(path(QStringLiteral("missing")), path(QStringLiteral("b"))));
    EXPECT_EQ(read(QStringLiteral("b")), "keep");
    EXPECT_EQ(entries(), QStringList{"b"});
}

TEST_F(FileCopy, UnreadableSourceLeavesTheDestination)
{
    // A directory cannot be opened as a file, even by root, who could still read a file without
    // read rights. The case therefore holds for both.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("source dir"))));
    write(QStringLiteral("b"), "keep");
    EXPECT_FALSE(Commander::copy(path(QStringLiteral("source dir")), path(QStringLiteral("b"))));
    EXPECT_EQ(read(QStringLiteral("b")), "keep");
}

TEST_F(FileCopy, DirectoryDestinationFails)
{
    write(QStringLiteral("a"), "a");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dir"))));
    EXPECT_FALSE(Commander::copy(path(QStringLiteral("a")), path(QStringLiteral("dir"))));
    // The directory is neither replaced nor removed, and the list below shows no leftover beside
    // it.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("dir"))).isDir());
    EXPECT_EQ(entries(), (QStringList{"a", "dir"}));
}

TEST_F(FileCopy, EmptyPathsFail)
{
    write(QStringLiteral("a"), "a");
    EXPECT_FALSE(Commander::copy(QString(), path(QStringLiteral("b"))));
    EXPECT_FALSE(Commander::copy(path(QStringLiteral("a")), QString()));
    // No "b" has appeared from the first call, and "a" is still there after the second.
    EXPECT_EQ(entries(), QStringList{"a"});
}

// The link is replaced; what it pointed to is never written through it.
TEST_F(FileCopy, SymbolicLinkDestinationIsReplacedNotFollowed)
{
    write(QStringLiteral("a"), "new");
    write(QStringLiteral("target"), "target");
    // QFile::link() takes the target first and the link's name second. The second link leads to a
    // file that does not exist.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target")), path(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling"))));

    EXPECT_TRUE(Commander::copy(path(QStringLiteral("a")), path(QStringLiteral("link"))));
    EXPECT_TRUE(Commander::copy(path(QStringLiteral("a")), path(QStringLiteral("dangling"))));
    EXPECT_EQ(read(QStringLiteral("target")), "target");
    // Had the copy written through the dangling link, this file would have been made.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nowhere"))));
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(read(QStringLiteral("link")), "new");
    EXPECT_EQ(read(QStringLiteral("dangling")), "new");
}

TEST_F(FileCopy, LogsTheCopy)
{
    // The configuration is shared by the whole process, so the log file is unset again before the
    // test ends; later tests would otherwise go on logging into a removed directory.
    Vellora::Config::Instance()->setLogging(path(QStringLiteral("log")));
    Commander::copy(QStringLiteral("/src"), QStringLiteral("/dst dir/x"));
    Vellora::Config::Instance()->setLogging(QString());
    // The line ends in a blank before the line feed. The result of the copy is not looked at, as
    // the log line is what counts here.
    EXPECT_EQ(read(QStringLiteral("log")), "LOG: Copying /src to /dst dir/x \n");
}

}  // namespace
