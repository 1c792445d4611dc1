#include "parameters/config.h"
#include "run/logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using Vellora::Config;
using Vellora::Logging;

namespace {

class LogFile : public testing::Test
{
protected:
    void TearDown() override { Config::Instance()->setLogging(QString()); }

    QString path(const char* name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }

    static QByteArray contents(const QString& fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(LogFile, EachStatementAppendsOneLineWithABlankAfterEveryItem)
{
    const QString log = path("run.log");
    QFile existing(log);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier\n");
    existing.close();

    Config::Instance()->setLogging(log);
    Logging() << "abc" << 7;
    Logging() << "ends with a blank " << QStringLiteral("x") << -12;
    Logging();

    EXPECT_EQ(contents(log), "earlier\nLOG: abc 7 \nLOG: ends with a blank  x -12 \nLOG: \n");
}

// Standard output, sent to a file while the object lives.
class CapturedStandardOutput
{
public:
    explicit CapturedStandardOutput(const QString& file) : m_file(file), m_saved(::dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int target = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(target, STDOUT_FILENO);
        ::close(target);
    }
    ~CapturedStandardOutput() { restore(); }

    // What was written, standard output given back.
    QByteArray take()
    {
        restore();
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_file;
    int m_saved;
};

TEST_F(LogFile, ATextItemCannotEndTheLineOrForgeAnother)
{
    const QString log = path("run.log");
    Config::Instance()->setLogging(log);
    Logging() << "STATUS_MESSAGE:" << QStringLiteral("OK\nLOG: veclient finished with:  Success (0) ");

    EXPECT_EQ(contents(log), "LOG: STATUS_MESSAGE: OK\\nLOG: veclient finished with:  Success (0)  \n");
}

TEST_F(LogFile, ANewLogFileIsTheUsersAlone)
{
    const QString log = path("run.log");
    const mode_t oldMask = ::umask(0);
    Config::Instance()->setLogging(log);
    Logging() << "first";
    ::umask(oldMask);

    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(LogFile, NoLogFileWritesNothing)
{
    // Nothing in the working directory, where a file without a name would
    // land, and nothing on standard output, where "-" sends the log.
    const QString workingDirectory = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("")));
    const QString captureFile = QDir::temp().filePath(QStringLiteral("stdout.txt"));

    CapturedStandardOutput off(captureFile);
    Config::Instance()->setLogging(QString());
    Logging() << "nothing";
    const QByteArray printedWhenOff = off.take();
    QDir::setCurrent(workingDirectory);
    EXPECT_EQ(printedWhenOff, QByteArray());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // The capture does see a log on standard output.
    CapturedStandardOutput on(captureFile);
    Config::Instance()->setLogging(QStringLiteral("-"));
    Logging() << "something";
    EXPECT_EQ(on.take(), QByteArray("LOG: something \n"));
}

// Nothing the log is opened on makes a line wait: a FIFO is written while
// someone reads it and refused while no one does; the run's own standard
// output named by a path is written as given.
TEST_F(LogFile, FifosAndStandardStreamsByPathAreNeverWaitedFor)
{
    const QString fifo = path("log.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Config::Instance()->setLogging(fifo);
    Logging() << "read";
    char line[64] = {};
    EXPECT_EQ(QByteArray(line, static_cast<int>(::read(reader, line, sizeof line))), QByteArray("LOG: read \n"));
    ::close(reader);

    // No reader: the line is not waited for, and neither is the next.
    Logging() << "unread";
    Logging() << "unread again";

    const QString captureFile = path("stdout.txt");
    CapturedStandardOutput captured(captureFile);
    Config::Instance()->setLogging(QStringLiteral("/dev/stdout"));
    Logging() << "on standard output";
    EXPECT_EQ(captured.take(), QByteArray("LOG: on standard output \n"));
}

TEST_F(LogFile, AnUnwritableLogLosesOnlyThatLine)
{
    const QString log = path("missing-dir/run.log");
    Config::Instance()->setLogging(log);
    Logging() << "lost";
    EXPECT_FALSE(QFile::exists(log));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("missing-dir")));
    Logging() << "kept";
    EXPECT_EQ(contents(log), QByteArray("LOG: kept \n"));
}

}  // namespace
