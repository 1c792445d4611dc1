// One update taken through download, package checks, install command and
// record, against the loopback update server and real install commands.
#include "install/updateinstallation.h"

#include "fetch/localfile.h"
#include "parameters/config.h"
#include "store/settings.h"
#include "testdeadline.h"
#include "updateserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using Vellora::Config;
using Vellora::UpdateInstallation;

namespace {

// The closing newline matters to the tests that pad a script with '#': the padding starts a line
// of its own and is a shell comment.
QByteArray script(const QByteArray& body)
{
    return "#!/bin/sh\n" + body + "\n";
}

// Writes a line on each output channel, then exits with its argument.
const QByteArray kReportsAndExits = script("echo out\necho err >&2\nexit \"$1\"");

// Everything one installation reported.
struct Reports
{
    // The connections capture this, so the object has to stay at its address while signals can
    // arrive. Create it before calling download or install, or early reports are missed.
    explicit Reports(UpdateInstallation& installation)
    {
        QObject::connect(&installation, &UpdateInstallation::downloaded,
                         [this](const Vellora::Update& update, QNetworkReply::NetworkError error, const QString&) {
                             downloadedCode = update.getCode();
                             downloadError = error;
                         });
        QObject::connect(&installation, &UpdateInstallation::standardOutput,
                         [this](const QString& text) { output += text; });
        QObject::connect(&installation, &UpdateInstallation::standardError,
                         [this](const QString& text) { errorOutput += text; });
        QObject::connect(&installation, &UpdateInstallation::finished,
                         [this](int exitCode, QProcess::ExitStatus exitStatus) {
                             ++finishedCount;
                             // The parameters hide the members of the same name, hence this->.
                             this->exitCode = exitCode;
                             this->exitStatus = exitStatus;
                         });
    }

    // Empty until the download ends, which tells "no answer yet" from NoError; the tests wait on
    // it.
    std::optional<QNetworkReply::NetworkError> downloadError;
    QString downloadedCode;
    QString output;
    QString errorOutput;
    // A count rather than a flag, so a second report for the same installation is noticed. Check
    // it before exitCode, whose initial 0 looks like success.
    int finishedCount = 0;
    int exitCode = 0;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
};

class Installation : public testing::Test
{
protected:
    void SetUp() override
    {
        // Signal arguments of these types need registering before a queued connection can carry
        // them.
        qRegisterMetaType<Vellora::Update>();
        qRegisterMetaType<QNetworkReply::NetworkError>();
        qRegisterMetaType<QProcess::ExitStatus>();
        // Config::Instance() is shared by the whole process, so what an earlier test set is
        // cleared first. The key set next determines the group that stored() reads from.
        Config::Instance()->clear();
        Config::Instance()->setKey(QStringLiteral("installation-key"));
        Config::Instance()->setPublicKeyFile(QString());
        Vellora::Product product;
        product.setCode(QStringLiteral("P7"));
        product.setName(QStringLiteral("Pen Tablet"));
        // Product P7 at version 1.0 is the starting point: a successful new version is recorded
        // under CurrentVersion/P7, with 1.0 as the old version.
        configuration.setProduct(product);
        configuration.setVersion(QStringLiteral("1.0"));
    }

    // Serves each package under its name with the behaviour given (see the
    // update server's README), its content as the update's checksum says.
    void serve(const QJsonObject& packages)
    {
        // The new server is up before the old one goes, so links made for the earlier server must
        // not be reused: call serve() first, then update().
        server = std::make_unique<UpdateServer>(QJsonObject{{"packages", packages}});
    }

    static QJsonObject package(const QByteArray& content, const QJsonObject& behaviour = QJsonObject())
    {
        QJsonObject served = behaviour;
        // Inserted last, so it replaces any content in the behaviour. The bytes travel as JSON
        // text, so they must be valid UTF-8 or the download would no longer match the checksum.
        served.insert(QStringLiteral("content"), QString::fromUtf8(content));
        return served;
    }

    // An update of the package that runs it with the shell, handing it arguments.
    Vellora::Update update(const QString& code, const QString& name, const QByteArray& content, int type = 1,
                           const QString& arguments = QStringLiteral("0")) const
    {
        Vellora::Update offered;
        offered.setTitle(QStringLiteral("Pen 2.0"));
        offered.setCode(code);
        offered.setType(type);
        // Needs a running server; without an earlier serve() this dereferences a null pointer.
        offered.setDownloadLink(server->httpUrl() + QStringLiteral("/packages/") + name);
        offered.setCommand(QStringLiteral("/bin/sh"));
        // The bracketed mark stands for the package's file. The shell runs that file as its
        // script, and what follows becomes $1: "4" makes kReportsAndExits exit with 4.
        offered.setCommandLine(QStringLiteral("[VE_FILE] ") + arguments);
        offered.setChecksumAlg(QStringLiteral("sha256"));
        // Taken from the content passed in, not from what the server holds, so a test can cause a
        // mismatch by passing different bytes.
        offered.setChecksum(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        Vellora::ProductVersion target;
        target.setCode(QStringLiteral("V20"));
        target.setName(QStringLiteral("Pen 2.0"));
        target.setVersion(QStringLiteral("2.0"));
        offered.setTargetVersion(target);
        return offered;
    }

    // Stored values read back as text: a missing one is empty, not 0.
    static QVariant stored(const QString& key)
    {
        // Values sit under the hashed installation key. A fresh Settings object is used for each
        // read, and a missing key gives an invalid QVariant.
        return Vellora::Settings().value(Config::Instance()->getKeyHashed() + QLatin1Char('/') + key);
    }

    // Runs the event loop while waiting, which network replies and process signals need to arrive.
    // It returns false once the deadline passes.
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, testDeadlineMs()); }

    // Downloads the update and, once it is there, installs it.
    void downloadAndInstall(UpdateInstallation& installation, Reports& reports, const Vellora::Update& offered)
    {
        // Reports may be reused for a second update; without the reset, the wait below would end
        // at once on the first one's result.
        reports.downloadError.reset();
        installation.download(offered);
        ASSERT_TRUE(waitFor([&] { return reports.downloadError.has_value(); }));
        // A failed ASSERT leaves this helper but not the test that called it, so callers still
        // check the outcome themselves.
        ASSERT_EQ(*reports.downloadError, QNetworkReply::NoError);
        // Taken before install(), which can report finished before it returns, as it does for a
        // refused package.
        const int finishedBefore = reports.finishedCount;
        ASSERT_TRUE(installation.install(offered, &configuration));
        ASSERT_TRUE(waitFor([&] { return reports.finishedCount > finishedBefore; }));
    }

    // Passed to install() by pointer. As a fixture member it outlives the installations, which are
    // local to the test bodies.
    Config configuration;  // the one the updates came with
    std::unique_ptr<UpdateServer> server;
};

struct CommandCase
{
    const char* name;
    QByteArray content;
    // In these cases 2 marks a new version and 1 an ordinary update.
    int type;
    QProcess::ExitStatus status;
    int exitCode;  // for a normal exit
    // Whether the product's version records should change; type 2 is not enough, the command must
    // also exit normally with 0.
    bool newVersion;
};

// The outcome is recorded under the update's code, and only a new version
// that installed moves its configuration's product on.
TEST_F(Installation, TheCommandsOutcomeIsRecordedAndOnlyASuccessfulNewVersionMovesTheProductOn)
{
    const CommandCase cases[] = {
        {"an update that installs", kReportsAndExits, 1, QProcess::NormalExit, 0, false},
        {"a new version that installs", kReportsAndExits, 2, QProcess::NormalExit, 0, true},
        {"a new version whose command fails", script("echo out\necho err >&2\nexit 3"), 2, QProcess::NormalExit, 3,
         false},
        {"a new version whose command crashes", script("echo out\necho err >&2\nkill -SEGV $$"), 2, QProcess::CrashExit,
         0, false},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses U1 and P7, so records left by one case could satisfy or spoil the checks
        // of the next.
        Vellora::Settings().clear();
        serve(QJsonObject{{"setup.sh", package(c.content)}});
        UpdateInstallation installation;
        Reports reports(installation);
        const Vellora::Update offered = update(QStringLiteral("U1"), QStringLiteral("setup.sh"), c.content, c.type);
        downloadAndInstall(installation, reports, offered);

        EXPECT_EQ(reports.finishedCount, 1);
        EXPECT_EQ(reports.exitStatus, c.status);
        // QProcess gives a meaningful exit code only for a normal exit. After a crash the test
        // just requires that the code recorded equals the one reported.
        if (c.status == QProcess::NormalExit) {
            EXPECT_EQ(reports.exitCode, c.exitCode);
        }
        EXPECT_TRUE(reports.output.contains(QLatin1String("out")));
        EXPECT_TRUE(reports.errorOutput.contains(QLatin1String("err")));
        EXPECT_FALSE(reports.output.contains(QLatin1String("err")));
        EXPECT_EQ(stored(QStringLiteral("Update/U1/Result")).toString(), QString::number(reports.exitCode));
        EXPECT_EQ(stored(QStringLiteral("Update/U1/Type")).toString(), QString::number(c.type));
        EXPECT_EQ(stored(QStringLiteral("Update/U1/File")).toString(),
                  Vellora::LocalFile::getDownloadLocation(offered.getDownloadLink()));
        // With type 2 and exit code 0 the store holds 2.0 as the version and 1.0 as the old one.
        // After exit code 3 or a crash both keys are missing and read as empty text.
        EXPECT_EQ(stored(QStringLiteral("CurrentVersion/P7/Version/Version")).toString(),
                  c.newVersion ? QStringLiteral("2.0") : QString());
        EXPECT_EQ(stored(QStringLiteral("CurrentVersion/P7/Old/Version")).toString(),
                  c.newVersion ? QStringLiteral("1.0") : QString());
    }
}

struct DownloadFailure
{
    const char* name;
    QJsonObject behaviour;
    bool wrongChecksum;
};

// A package that does not arrive whole and sound is neither installed nor recorded.
TEST_F(Installation, APackageThatDoesNotArriveSoundIsNeitherInstalledNorRecorded)
{
    // The padding takes the package well past 5000 bytes, so the dropped connection cuts it short
    // instead of coming after its end.
    const QByteArray content = kReportsAndExits + QByteArray(20000, '#');
    const DownloadFailure cases[] = {
        {"a connection lost mid-way", QJsonObject{{"dropAfterBytes", 5000}}, false},
        {"a server error", QJsonObject{{"httpStatus", 500}}, false},
        {"a checksum that does not match", QJsonObject(), true},
    };
    for (const DownloadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        Vellora::Settings().clear();
        serve(QJsonObject{{"setup.sh", package(content, c.behaviour)}});
        UpdateInstallation installation;
        const Reports reports(installation);
        // For the checksum case the package is served whole but the update carries the hash of
        // "other", so the checksum alone can fail it.
        installation.download(
            update(QStringLiteral("U1"), QStringLiteral("setup.sh"), c.wrongChecksum ? QByteArray("other") : content));
        ASSERT_TRUE(waitFor([&] { return reports.downloadError.has_value(); }));
        // The three failures need not share an error code, so any error will do. The report still
        // has to name the update it belongs to.
        EXPECT_NE(*reports.downloadError, QNetworkReply::NoError);
        EXPECT_EQ(reports.downloadedCode, QStringLiteral("U1"));
        EXPECT_FALSE(installation.isDownloading());
        EXPECT_FALSE(stored(QStringLiteral("Update/U1/Result")).isValid());
        EXPECT_FALSE(stored(QStringLiteral("Update/U1/File")).isValid());
    }
}

TEST_F(Installation, ACancelledDownloadEndsWithAnErrorAndRecordsNothing)
{
    // At 1024 bytes every 0.05 seconds, some 200000 bytes take about ten seconds, which leaves
    // time to cancel mid-transfer.
    const QByteArray content = kReportsAndExits + QByteArray(200000, '#');
    serve(QJsonObject{{"setup.sh", package(content, QJsonObject{{"slow", QJsonObject{{"chunkBytes", 1024},
                                                                                     {"intervalSeconds", 0.05}}}})}});
    UpdateInstallation installation;
    const Reports reports(installation);
    bool progressed = false;
    QObject::connect(&installation, &UpdateInstallation::downloadProgress,
                     [&](qint64 received, qint64) { progressed = progressed || received > 0; });
    installation.download(update(QStringLiteral("U1"), QStringLiteral("setup.sh"), content));
    // Waiting for the first bytes makes sure that the cancel meets a running transfer, not one
    // still connecting.
    ASSERT_TRUE(waitFor([&] { return progressed; }));
    installation.cancelDownload();
    ASSERT_TRUE(waitFor([&] { return reports.downloadError.has_value(); }));
    EXPECT_EQ(*reports.downloadError, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(stored(QStringLiteral("Update/U1/Result")).isValid());
    EXPECT_FALSE(stored(QStringLiteral("Update/U1/File")).isValid());
}

// The runner refuses a package changed since its download: the refusal is
// reported once, recorded, and the start reports that no command ran.
TEST_F(Installation, APackageChangedOnDiskIsRefusedReportedOnceAndRecorded)
{
    serve(QJsonObject{{"setup.sh", package(kReportsAndExits)}});
    UpdateInstallation installation;
    const Reports reports(installation);
    const Vellora::Update offered = update(QStringLiteral("U1"), QStringLiteral("setup.sh"), kReportsAndExits);
    installation.download(offered);
    ASSERT_TRUE(waitFor([&] { return reports.downloadError.has_value(); }));
    const QString file = Vellora::LocalFile::getDownloadLocation(offered.getDownloadLink());
    {
        // The inner scope closes the file, so the changed bytes are on disk before install() looks
        // at them. If this script did run, it would leave changed.txt behind.
        QFile changed(file);
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write(script("echo changed > \"$HOME/changed.txt\""));
    }
    EXPECT_FALSE(installation.install(offered, &configuration));
    // Checked without running the event loop, so the refusal must be reported within install()
    // itself.
    EXPECT_EQ(reports.finishedCount, 1);
    EXPECT_EQ(reports.exitCode, -1000);
    EXPECT_EQ(stored(QStringLiteral("Update/U1/Result")).toString(), QString::number(-1000));
    // The refused package is also removed from disk.
    EXPECT_FALSE(QFile::exists(file));
    // Gives a queued second report the chance to arrive before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.finishedCount, 1);
    EXPECT_FALSE(QFile::exists(QDir::homePath() + QStringLiteral("/changed.txt")));
}

// Held records reach the store together once the updates end.
TEST_F(Installation, HeldRecordsReachTheStoreWhenTheUpdatesEnd)
{
    // Different names give the two updates separate links.
    serve(QJsonObject{{"setup.sh", package(kReportsAndExits)}, {"other.sh", package(kReportsAndExits)}});
    UpdateInstallation installation;
    Reports reports(installation);
    // Comes before the first install, so that neither outcome is written straight away.
    installation.holdRecords();
    QStringList storedWhenFinished;
    // Looks into the store at the moment each command finishes; a check after both had ended would
    // not show when a record was written.
    QObject::connect(&installation, &UpdateInstallation::finished, [&] {
        for (const char* code : {"U1", "U2"}) {
            if (stored(QStringLiteral("Update/%1/Result").arg(QLatin1String(code))).isValid())
                storedWhenFinished << QString::fromLatin1(code);
        }
    });
    downloadAndInstall(installation, reports,
                       update(QStringLiteral("U1"), QStringLiteral("setup.sh"), kReportsAndExits));
    downloadAndInstall(installation, reports,
                       update(QStringLiteral("U2"), QStringLiteral("other.sh"), kReportsAndExits, 1, "4"));
    EXPECT_EQ(storedWhenFinished, QStringList());
    installation.endUpdates();
    EXPECT_EQ(stored(QStringLiteral("Update/U1/Result")).toString(), QString::number(0));
    // The 4 is the argument given to the second script: a failing command's record is held and
    // written like a successful one's.
    EXPECT_EQ(stored(QStringLiteral("Update/U2/Result")).toString(), QString::number(4));
}

// A run that ends meanwhile lets the command finish and keeps its record.
TEST_F(Installation, TheRunsEndWaitsForTheCommandAndWritesTheHeldRecords)
{
    // The pause keeps the command running when finishForRunEnd() is called, and the file is
    // written last, so its presence shows that the script was not cut off.
    const QByteArray slowInstall = script("sleep 0.3\necho done > \"$HOME/finished.txt\"");
    serve(QJsonObject{{"setup.sh", package(slowInstall)}});
    UpdateInstallation installation;
    const Reports reports(installation);
    installation.holdRecords();
    const Vellora::Update offered = update(QStringLiteral("U1"), QStringLiteral("setup.sh"), slowInstall);
    installation.download(offered);
    ASSERT_TRUE(waitFor([&] { return reports.downloadError.has_value(); }));
    ASSERT_TRUE(installation.install(offered, &configuration));
    // Blocks until the command has ended: the checks below follow without another wait. It also
    // writes the held records, with no call to endUpdates().
    installation.finishForRunEnd();
    EXPECT_EQ(reports.finishedCount, 1);
    EXPECT_TRUE(QFile::exists(QDir::homePath() + QStringLiteral("/finished.txt")));
    EXPECT_EQ(stored(QStringLiteral("Update/U1/Result")).toString(), QString::number(0));
}

// Going while a download runs reports nothing more to whoever listened.
TEST_F(Installation, GoingWhileADownloadRunsReportsNothing)
{
    const QByteArray content = kReportsAndExits + QByteArray(200000, '#');
    serve(QJsonObject{{"setup.sh", package(content, QJsonObject{{"slow", QJsonObject{{"chunkBytes", 1024},
                                                                                     {"intervalSeconds", 0.05}}}})}});
    auto installation = std::make_unique<UpdateInstallation>();
    bool progressed = false;
    bool reportedAfterwards = false;
    QObject listener;
    QObject::connect(installation.get(), &UpdateInstallation::downloadProgress, &listener,
                     [&](qint64 received, qint64) { progressed = progressed || received > 0; });
    installation->download(update(QStringLiteral("U1"), QStringLiteral("setup.sh"), content));
    ASSERT_TRUE(waitFor([&] { return progressed; }));
    // Connected once the transfer is under way, so the flag can be set only by a report made from
    // here on.
    QObject::connect(installation.get(), &UpdateInstallation::downloaded, &listener,
                     [&] { reportedAfterwards = true; });
    // Destroys the object in mid-download. A report from its destructor would set the flag at
    // once, and one left in the queue would do so in processEvents().
    installation.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reportedAfterwards);
}

}  // namespace
