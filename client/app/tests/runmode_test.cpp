/*
 * Checks which command-line words select a run mode, and what the end of a single-mode run does
 * when message enforcement is on. The fixture prepares the process-wide Config instance and
 * TMPDIR, then logAfterTheEndOf ends an Application in a chosen mode and returns the log it left.
 * The fixture's tests tell an attempt to enforce the message run from no attempt by that log text,
 * so logging has to be set up before the run ends.
 */
#include "application.h"
#include "parameters/config.h"
#include "runmode.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Vellora::RunMode;

namespace {

TEST(RunModeWords, EveryModeWordAndNothingElse)
{
    const struct
    {
        const char* word;
        // Empty for a word that must select nothing. Near misses of "-check" (other case, no dash,
        // two dashes, a trailing space) show that the match is exact.
        std::optional<RunMode> mode;
    } cases[] = {
        {"-check", RunMode::Check},       {"-update", RunMode::Update},
        {"-download", RunMode::Download}, {"-execute", RunMode::Execute},
        {"-messages", RunMode::Messages}, {"-manager", RunMode::Manager},
        {"-register", RunMode::Register}, {"-unregister", RunMode::Unregister},
        {"-clean", RunMode::Clean},       {"", std::nullopt},
        {"-Check", std::nullopt},         {"check", std::nullopt},
        {"--check", std::nullopt},        {"-check ", std::nullopt},
        {"-message", std::nullopt},       {"-h", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vellora::runModeOf(QString::fromLatin1(c.word)), c.mode) << '"' << c.word << '"';
}

// The end of a single-mode run with -em. The message run's folder cannot be
// made under a temporary "directory" that is a file, so a run that tries to
// enforce the message run logs its failure instead of starting one.
class EnforcedMessageRun : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile notADirectory(dir.filePath(QStringLiteral("tmp")));
        // Opening for writing creates the file; without it the path would be free and a folder
        // could be made there.
        ASSERT_TRUE(notADirectory.open(QIODevice::WriteOnly));
        savedTemporaryDirectory = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(notADirectory.fileName()));
        Vellora::Config* config = Vellora::Config::Instance();
        config->setKey(QStringLiteral("enforce-key"));
        config->setSingleMode(true);
        config->setEnforceMessages(true);
        config->setLogging(dir.filePath(QStringLiteral("run.log")));
    }
    void TearDown() override
    {
        Vellora::Config* config = Vellora::Config::Instance();
        config->setEnforceMessages(false);
        config->setSingleMode(false);
        config->setLogging(QString());
        qputenv("TMPDIR", savedTemporaryDirectory);
    }

    QByteArray logAfterTheEndOf(const char* modeWord)
    {
        Vellora::Application application;
        application.setMode(QString::fromLatin1(modeWord));
        EXPECT_EQ(application.returnANDlaunch(0), 0);
        QFile log(dir.filePath(QStringLiteral("run.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QByteArray savedTemporaryDirectory;
};

TEST_F(EnforcedMessageRun, AMessageRunStartsNoOtherMessageRun)
{
    const QByteArray log = logAfterTheEndOf("-messages");
    EXPECT_FALSE(log.contains("enforce message mode")) << log.constData();
    // Guards the check above: an unreadable log comes back empty and would pass it too.
    EXPECT_TRUE(log.contains("veclient finished with: ")) << log.constData();
}

TEST_F(EnforcedMessageRun, EveryOtherModeTriesTo)
{
    for (const char* word : {"-update", "-download", "-execute", "-check", "-manager"}) {
        const QByteArray log = logAfterTheEndOf(word);
        EXPECT_TRUE(log.contains("LOG: Failed to enforce message mode")) << word << ": " << log.constData();
        // Each word starts without a log, so a failure line found for "-download" cannot be the
        // one left by "-update".
        QFile::remove(dir.filePath(QStringLiteral("run.log")));
    }
}

}  // namespace
