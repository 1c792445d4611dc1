// "veclient -sha1 <file>" run as a user would, beside sha1sum.
#include "utilityrun.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class Sha1Utility : public testing::Test
{
protected:
    ProgramResult run(const QStringList& arguments) { return runUtility(m_environment, arguments); }

    // The checksum field of sha1sum's line for the file.
    QByteArray sha1sum(const QString& path)
    {
        // Started in the environment's root, so that a relative path names the file that writeFile
        // made there.
        const ProgramResult result =
            runProgram(QStringLiteral("sha1sum"), {path}, m_environment.processEnvironment(), m_environment.root());
        EXPECT_EQ(result.exitCode, 0);
        return result.standardOutput.left(result.standardOutput.indexOf(' '));
    }

    void writeFile(const QString& relativePath, const QByteArray& contents)
    {
        const QString path = QDir(m_environment.root()).filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failed ASSERT leaves only this helper; the calling test goes on and fails later at its
        // own checks.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    IsolatedEnvironment m_environment;
};

TEST_F(Sha1Utility, PrintsTheChecksumAndThePathAsGiven)
{
    writeFile(QStringLiteral("dir/package one.bin"), QByteArray(20000, 'x') + "end");
    writeFile(QStringLiteral("empty"), QByteArray());
    // The same file in two spellings and an empty file by absolute path: the output must repeat
    // the argument as typed, with "./dir/../dir" not shortened.
    for (const QString& path : {QStringLiteral("dir/package one.bin"), QStringLiteral("./dir/../dir/package one.bin"),
                                QDir(m_environment.root()).filePath(QStringLiteral("empty"))}) {
        const ProgramResult result = run({QStringLiteral("-sha1"), path});
        EXPECT_EQ(result.exitCode, 0);
        // One space stands between checksum and path, so sha1sum's whole line cannot be compared
        // directly.
        EXPECT_EQ(result.standardOutput, sha1sum(path) + ' ' + path.toUtf8() + '\n');
    }
}

TEST_F(Sha1Utility, FileThatCannotBeReadGivesNotAvailable)
{
    // A missing file, a directory and an empty path. None of them changes the exit code; the empty
    // one still gets its separator, giving "n/a " with a trailing space, unlike a run with no path
    // argument at all.
    for (const QString& path : {QStringLiteral("missing.bin"), QStringLiteral("."), QString()}) {
        const ProgramResult result = run({QStringLiteral("-sha1"), path});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "n/a " + path.toUtf8() + '\n');
    }
}

TEST_F(Sha1Utility, OnlyTheFirstPathCounts)
{
    writeFile(QStringLiteral("a"), "a");
    // The "-h" after the path must neither add output nor change the mode.
    const ProgramResult result = run({QStringLiteral("-sha1"), QStringLiteral("a"), QStringLiteral("-h")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, sha1sum(QStringLiteral("a")) + " a\n");
}

// Like -copy without its paths: a wrong parameter, with no path to echo.
TEST_F(Sha1Utility, NoPathGivesABareNotAvailableAnd102)
{
    const ProgramResult result = run({QStringLiteral("-sha1")});
    EXPECT_EQ(result.exitCode, 102);
    EXPECT_EQ(result.standardOutput, "n/a\n");
}

}  // namespace
