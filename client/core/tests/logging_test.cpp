#include "config.h"
#include "logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST_F(LogFile, NoLogFileWritesNothing)
{
    Config::Instance()->setLogging(QString());
    const QDir before(m_dir.path());
    Logging() << "nothing";
    EXPECT_TRUE(before.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(LogFile, AnUnwritableLogLosesOnlyThatLine)
{
    Config::Instance()->setLogging(path("missing-dir/run.log"));
    Logging() << "lost";
    EXPECT_FALSE(QFile::exists(path("missing-dir/run.log")));
}

}  // namespace
