// The update runner with real packages and real child processes.
#include "install/commander.h"
#include "testdeadline.h"
#include "runnerfixture.h"

#include "casename.h"
#include "programrun.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <unistd.h>

using Vellora::Commander;

namespace {

const QString kInstalling = QStringLiteral("Installing update 'Pen Driver 2'");
// Room for hashing a package of some GiB on a slow, busy machine.
const int kSigningTimeoutMs = testDeadlineMs(std::chrono::seconds(120));

class Runner : public RunnerFixture
{
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        m_exits = std::make_unique<QSignalSpy>(&m_commander, &Commander::updateExit);
        m_texts = std::make_unique<QSignalSpy>(&m_commander, &Commander::progressText);
    }

    // Every updateExit so far, as "code/status".
    QStringList exits() const
    {
        QStringList seen;
        for (const QList<QVariant>& exit : *m_exits)
            seen << QStringLiteral("%1/%2").arg(exit.at(0).toInt()).arg(exit.at(1).value<QProcess::ExitStatus>());
        return seen;
    }

    QStringList texts() const
    {
        QStringList seen;
        for (const QList<QVariant>& text : *m_texts)
            seen << text.at(0).toString();
        return seen;
    }

    bool anyLogLineStartsWith(const QString& start) const
    {
        for (const QString& line : logLines()) {
            if (line.startsWith(start))
                return true;
        }
        return false;
    }

    static QString normal(int code) { return QStringLiteral("%1/%2").arg(code).arg(QProcess::NormalExit); }

    // A package signed with the build's private key, SHA-512 as -pk asks.
    QString signatureOf(const QByteArray& data)
    {
        const QString input = path(QStringLiteral("to-sign"));
        writeFile(input, data);
        return signatureOfFile(input, QStringLiteral("-sha512"));
    }

    // The file signed with the build's private key over the given digest.
    QString signatureOfFile(const QString& file, const QString& digestOption)
    {
        const QString output = path(QStringLiteral("signature"));
        const ProgramResult openssl =
            runProgram(QStringLiteral("openssl"),
                       {QStringLiteral("dgst"), digestOption, QStringLiteral("-sign"),
                        QStringLiteral(VE_TEST_PRIVATE_KEY), QStringLiteral("-out"), output, file},
                       QProcessEnvironment::systemEnvironment(), m_dir.path(), kSigningTimeoutMs);
        EXPECT_EQ(openssl.exitCode, 0) << openssl.standardError.constData();
        return QString::fromLatin1(readFile(output).toHex());
    }

    Commander m_commander;
    std::unique_ptr<QSignalSpy> m_exits;
    std::unique_ptr<QSignalSpy> m_texts;
};

TEST_F(Runner, InstallCommandGetsItsResolvedArgumentsAndItsEndIsReported)
{
    writePackage(3);
    config()->setLanguage(QStringLiteral("de_DE"));
    const Vellora::Update update =
        checkedUpdate(QStringLiteral("[VE_FILE]"),
                      QStringLiteral("--code [VE_UP_CODE]  \"[VE_DOWNLOAD_PATH][VE_SEP]with blank\" \"\" "
                                     "[VE_UNKNOWN] --lang=[VE_LANG] [VE_FILENAME]"));
    QSignalSpy output(&m_commander, &Commander::processOutput);
    QSignalSpy error(&m_commander, &Commander::processError);

    ASSERT_TRUE(m_commander.run(update));
    EXPECT_TRUE(exits().isEmpty());
    ASSERT_TRUE(m_commander.waitForFinished());
    config()->setLanguage(QString());

    const QString downloadPath = Vellora::LocalFile::getDownloadPath();
    EXPECT_EQ(receivedArguments(),
              (QStringList{"--code", "U1", downloadPath + "/with blank", "--lang=de_DE", "setup.sh"}));
    EXPECT_EQ(exits(), QStringList{normal(3)});
    EXPECT_EQ(texts(), QStringList{kInstalling});
    EXPECT_GE(output.count(), 1);
    EXPECT_GE(error.count(), 1);
    EXPECT_EQ(m_commander.readStdOut(), QStringLiteral("out\n"));
    EXPECT_EQ(m_commander.readStdErr(), QStringLiteral("err\n"));
    EXPECT_EQ(m_commander.readStdOut(), QString());
    EXPECT_EQ(m_commander.getReturnCode(), 3);
    EXPECT_EQ(logLines(), (QStringList{"LOG: command: " + package() + " ",
                                       "LOG: commandline (without quotes): --code U1 " + downloadPath
                                           + "/with blank --lang=de_DE setup.sh "}));
    // Only its owner may touch the package.
    EXPECT_EQ(QFileInfo(package()).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                               | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                               | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Values from the environment, settings files and URLs may be secrets: the
// command gets them, the log shows where they come from.
TEST_F(Runner, TheLogShowsPlaceholdersWhereTheCommandGetsSecrets)
{
    writePackage();
    const QString settings = path(QStringLiteral("account.ini"));
    writeFile(settings, "[Auth]\ntoken=tk-settings\n");
    qputenv("VE_RUNNER_SECRET", "pw-environment");
    const Vellora::Update update = checkedUpdate(
        QStringLiteral("[VE_FILE]"), QStringLiteral("--env=[VE_RUNNER_SECRET] [INI@%1:Auth/token] [@%1:Auth/token] "
                                                    "https://user:pw-url@dl.example/get?token=tk-query [VE_FILENAME]")
                                         .arg(settings));

    ASSERT_TRUE(m_commander.run(update));
    ASSERT_TRUE(m_commander.waitForFinished());
    qunsetenv("VE_RUNNER_SECRET");

    EXPECT_EQ(receivedArguments(), (QStringList{"--env=pw-environment", "tk-settings", "tk-settings",
                                                "https://user:pw-url@dl.example/get?token=tk-query", "setup.sh"}));
    EXPECT_EQ(logLines(),
              (QStringList{"LOG: command: " + package() + " ",
                           QStringLiteral("LOG: commandline (without quotes): --env=[VE_RUNNER_SECRET] "
                                          "[INI@%1:Auth/token] [@%1:Auth/token] https://dl.example/get setup.sh ")
                               .arg(settings)}));
}

TEST_F(Runner, TamperedPackageIsDeletedWithItsRecordAndNotRun)
{
    writePackage();
    const Vellora::Update update = checkedUpdate(QStringLiteral("[VE_FILE]"), QString());
    writeFile(package(), readFile(package()) + "# one more line\n");
    Vellora::Settings().setCachedFile(update.getCode(), package());

    EXPECT_FALSE(m_commander.run(update));
    EXPECT_EQ(exits(), QStringList{normal(-1000)});
    EXPECT_FALSE(QFile::exists(package()));
    EXPECT_EQ(Vellora::Settings().getCachedFile(update.getCode()), QString());
    EXPECT_FALSE(QFile::exists(recordFile()));
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(Runner, PackageWithNeitherChecksumNorSignatureIsDeletedWithItsRecordAndNotRun)
{
    writePackage();
    Vellora::Update update = checkedUpdate(QStringLiteral("[VE_FILE]"), QString());
    update.setChecksum(QString());
    Vellora::Settings().setCachedFile(update.getCode(), package());

    EXPECT_FALSE(m_commander.run(update));
    EXPECT_EQ(exits(), QStringList{normal(-1000)});
    EXPECT_FALSE(QFile::exists(recordFile()));
    EXPECT_FALSE(QFile::exists(package()));
    EXPECT_EQ(Vellora::Settings().getCachedFile(update.getCode()), QString());
    EXPECT_FALSE(anyLogLineStartsWith(QStringLiteral("LOG: command:")));
}

TEST_F(Runner, BadSignatureWithOwnKeyIsDeletedAndNotRun)
{
    const QByteArray script = writePackage();
    Vellora::Update update = checkedUpdate(QStringLiteral("[VE_FILE]"), QString());
    update.setChecksum(QString());
    update.setSignature(signatureOf(script + "other"));
    config()->setPublicKeyFile(QStringLiteral(VE_TEST_PUBLIC_KEY));

    EXPECT_FALSE(m_commander.run(update));
    EXPECT_EQ(exits(), QStringList{normal(-2000)});
    EXPECT_FALSE(QFile::exists(package()));
    EXPECT_FALSE(QFile::exists(recordFile()));
}

TEST_F(Runner, GoodSignatureWithOwnKeyRuns)
{
    const QByteArray script = writePackage();
    Vellora::Update update = checkedUpdate(QStringLiteral("[VE_FILE]"), QStringLiteral("signed"));
    update.setChecksum(QString());
    update.setSignature(signatureOf(script));
    config()->setPublicKeyFile(QStringLiteral(VE_TEST_PUBLIC_KEY));

    ASSERT_TRUE(m_commander.run(update));
    ASSERT_TRUE(m_commander.waitForFinished());
    EXPECT_EQ(exits(), QStringList{normal(0)});
    EXPECT_EQ(receivedArguments(), QStringList{"signed"});
}

// More than one byte array holds: the check must stream the package. The
// script exits long before the shell would read the hole that follows it.
TEST_F(Runner, SignedPackageOver2GiBRunsAndFailsWithOneByteChangedAtItsEnd)
{
    const qint64 size = (qint64(1) << 31) + 4096;
    writePackage();
    Vellora::Update update = checkedUpdate(QStringLiteral("[VE_FILE]"), QStringLiteral("big"));
    update.setChecksum(QString());
    {
        QFile file(package());
        ASSERT_TRUE(file.resize(size));  // sparse: no disk space taken
    }
    update.setSignature(signatureOfFile(package(), QStringLiteral("-sha1")));  // the compiled-in key's digest

    ASSERT_TRUE(m_commander.run(update));
    ASSERT_TRUE(m_commander.waitForFinished());
    EXPECT_EQ(exits(), QStringList{normal(0)});
    EXPECT_EQ(receivedArguments(), QStringList{"big"});

    QFile::remove(recordFile());
    m_exits->clear();
    {
        QFile file(package());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(size - 1));
        ASSERT_EQ(file.write("x", 1), 1);
    }
    EXPECT_FALSE(m_commander.run(update));
    EXPECT_EQ(exits(), QStringList{normal(-2000)});
    EXPECT_FALSE(QFile::exists(package()));
    EXPECT_FALSE(QFile::exists(recordFile()));
}

TEST_F(Runner, SignedPackageThatCannotBeReadReportsNothing)
{
    Vellora::Update update = checkedUpdate(QStringLiteral("[VE_FILE]"), QString());
    update.setChecksum(QString());
    update.setSignature(QStringLiteral("00ff"));

    EXPECT_FALSE(m_commander.run(update));
    EXPECT_TRUE(exits().isEmpty());
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(Runner, MissingCommandFailsToStart)
{
    writePackage();
    const Vellora::Update update = checkedUpdate(path(QStringLiteral("no-such-program")), QStringLiteral("a"));

    EXPECT_FALSE(m_commander.run(update));
    EXPECT_TRUE(exits().isEmpty());
    EXPECT_EQ(texts(), (QStringList{kInstalling, QStringLiteral("Error: Update 'Pen Driver 2' failed to start")}));
    EXPECT_TRUE(anyLogLineStartsWith(QStringLiteral("LOG: Error: Update failed to start: ")));
}

struct WrongCopyCase
{
    const char* name;
    const char* commandLine;
    const char* loggedParameters;
};

void PrintTo(const WrongCopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyWithoutTwoPaths : public Runner, public testing::WithParamInterface<WrongCopyCase>
{
};

TEST_P(CopyWithoutTwoPaths, EndsWithMinus2AndTwoLogLines)
{
    writePackage();
    const Vellora::Update update =
        checkedUpdate(QStringLiteral("[VE_COPY_COMMAND]"), QString::fromUtf8(GetParam().commandLine));

    EXPECT_FALSE(m_commander.run(update));
    EXPECT_EQ(exits(), QStringList{normal(-2)});
    EXPECT_EQ(
        logLines(),
        (QStringList{"LOG: Copy command needs two parameters for source and destination file. Forgot quotes? ",
                     QStringLiteral("LOG: Parameters are:  %1 ").arg(QString::fromUtf8(GetParam().loggedParameters))}));
}

INSTANTIATE_TEST_SUITE_P(Table, CopyWithoutTwoPaths,
                         testing::Values(WrongCopyCase{"three paths", "/a /b /c", "/a /b /c"},
                                         WrongCopyCase{"blanks without quotes", "/a b /c", "/a b /c"},
                                         WrongCopyCase{"one path", "\"/a b\" \"\"", "/a b"}),
                         CaseNameOf());

TEST_F(Runner, CopyUpdateCopiesInTheProcess)
{
    const QByteArray script = writePackage();
    const QString destination = path(QStringLiteral("installed dir/tool"));
    QDir().mkpath(QFileInfo(destination).path());
    writeFile(destination, "old");
    const Vellora::Update update =
        checkedUpdate(QStringLiteral("[VE_COPY_COMMAND]"), QStringLiteral("\"[VE_FILE]\" \"%1\"").arg(destination));

    EXPECT_TRUE(m_commander.run(update));
    EXPECT_EQ(exits(), QStringList{normal(0)});
    EXPECT_EQ(texts(), QStringList{kInstalling});
    EXPECT_EQ(readFile(destination), script);
    EXPECT_FALSE(QFile::exists(recordFile()));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("LOG: Copying %1 to %2 ").arg(package(), destination)});
}

TEST_F(Runner, CopyUpdateThatFailsStillCountsAsDone)
{
    writePackage();
    const QString destination = path(QStringLiteral("a directory"));
    QDir().mkpath(destination);
    const Vellora::Update update =
        checkedUpdate(QStringLiteral("[VE_COPY_COMMAND]"), QStringLiteral("[VE_FILE] \"%1\"").arg(destination));

    EXPECT_TRUE(m_commander.run(update));
    EXPECT_EQ(exits(), QStringList{normal(-1)});
    EXPECT_TRUE(QFileInfo(destination).isDir());
}

// Root needs no elevation program, whatever the update asks for.
TEST_F(Runner, ElevationFollowsTheUserOfTheProcess)
{
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(Commander::isProcessElevated(), root);
    Vellora::Update update;
    update.setRequiresAdmin(true);
    m_commander.setUpdate(update);
    if (root) {
        EXPECT_EQ(m_commander.setCommandBasedOnOS(), QString());
    }
    update.setRequiresAdmin(false);
    m_commander.setUpdate(update);
    EXPECT_EQ(m_commander.setCommandBasedOnOS(), QString());
}

}  // namespace
