// "veclient -copy <source> <destination>" run as the update runner runs it.
#include "utilityrun.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Gives each test an empty directory of its own, in which the files are made, copied and read
// back.
class CopyUtility : public testing::Test
{
protected:
    ProgramResult run(const QStringList& arguments)
    {
        // A name without a path in the arguments is looked up in the environment's root, the same
        // place path() points to.
        return runUtility(m_environment, QStringList{"-copy"} + arguments);
    }

    QString path(const QString& name) const { return QDir(m_environment.root()).filePath(name); }

    void write(const QString& name, const QByteArray& contents)
    {
        QFile file(path(name));
        // An ASSERT leaves only this helper and needs it to return void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        // The marker tells an absent file from an empty one, which would otherwise compare equal.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    IsolatedEnvironment m_environment;
};

TEST_F(CopyUtility, CopiesOverTheDestinationAndEndsWith0)
{
    // Much longer than the old contents, so a copy cut short would show, and the name has a space
    // that must survive the command line.
    write(QStringLiteral("new build"), QByteArray(100000, 'n'));
    write(QStringLiteral("installed"), "old");
    EXPECT_EQ(run({QStringLiteral("new build"), path(QStringLiteral("installed"))}).exitCode, 0);
    EXPECT_EQ(read(QStringLiteral("installed")), QByteArray(100000, 'n'));
}

TEST_F(CopyUtility, PathsAfterTheDestinationAreIgnored)
{
    write(QStringLiteral("a"), "a");
    EXPECT_EQ(run({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}).exitCode, 0);
    EXPECT_EQ(read(QStringLiteral("b")), "a");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("c"))));
}

TEST_F(CopyUtility, MissingSourceEndsWith255AndKeepsTheDestination)
{
    write(QStringLiteral("installed"), "old");
    EXPECT_EQ(run({QStringLiteral("missing"), QStringLiteral("installed")}).exitCode, 255);
    // The old file must not be emptied before the source is known to be readable.
    EXPECT_EQ(read(QStringLiteral("installed")), "old");
}

TEST_F(CopyUtility, DirectoryDestinationEndsWith255)
{
    write(QStringLiteral("a"), "a");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dir"))));
    EXPECT_EQ(run({QStringLiteral("a"), QStringLiteral("dir")}).exitCode, 255);
}

TEST_F(CopyUtility, FewerThanTwoPathsEndWith102)
{
    write(QStringLiteral("a"), "a");
    // 102 is also the code for wrong parameters in the other modes.
    EXPECT_EQ(run({QStringLiteral("a")}).exitCode, 102);
    EXPECT_EQ(run({}).exitCode, 102);
}

}  // namespace
