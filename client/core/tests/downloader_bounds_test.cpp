// What a download may take from a server that misbehaves: bodies larger than
// announced or endless, servers that fall silent, links to local files and
// links planted in the download directory. Against the loopback update server
// with the real event loop.
#include "casename.h"
#include "downloadtestbed.h"

#include "fetch/localfile.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using Vellora::Downloader;

namespace {

// The stall bound of this program's downloads (test-only; read once, at the
// first download): silence is seen within seconds, stretched like every
// other test time by VE_TEST_TIME_SCALE.
const int kStallMs = testDeadlineMs(std::chrono::milliseconds(1500));
// This runs during static initialization, so the variable is set before a test can start the first
// download that reads it. The result is kept so that SetUp can stop a test whose stall bound was
// not shortened.
const bool kStallShortened = qputenv("VECLIENT_TEST_STALL_MS", QByteArray::number(kStallMs));

// 16777216 is 16 × 1024 × 1024. The tests expect this bound for named downloads and for resources,
// whose calls set no size text.
const QString kNamedBoundText = QStringLiteral("The body is larger than 16777216 bytes");

// Exactly the bound of a package whose size text is "20".
const char kBoundBody[] = "forty-two bytes, the bound of a size of 20";
// sizeof also counts the terminating zero, hence the minus one. A changed text of another length
// no longer compiles, so the "exactly the bound" case cannot drift.
static_assert(sizeof kBoundBody - 1 == 42, "the bound of \"20\"");

// 21 characters and the terminating zero: sizeof gives 22, which SetUp uses as the announced
// length.
const char kShortBody[] = "a body one byte short";
// Both numbers are spelled out here, so they must change together with the length of kShortBody.
const QString kShortBodyText = QStringLiteral("The connection closed after 21 of 22 bytes");

// The content goes in last and replaces a "content" key that the behaviour might carry. Latin-1
// maps each byte to one character, so the length of the string is the length of the body.
QJsonObject package(const QByteArray& content, const QJsonObject& behaviour)
{
    QJsonObject entry = behaviour;
    entry.insert(QStringLiteral("content"), QString::fromLatin1(content));
    return entry;
}

QJsonObject endless(const char* content)
{
    // As fast as the client takes it.
    return package(content, {{QStringLiteral("endless"), true},
                             {QStringLiteral("slow"), QJsonObject{{QStringLiteral("intervalSeconds"), 0}}}});
}

// With 4 bytes to a chunk the ten bytes cannot go out in one piece, and the 600 seconds between
// chunks far exceed the unscaled stall bound of 1.5 seconds.
QJsonObject silentAfter(int bytes)
{
    return package("0123456789", {{QStringLiteral("slow"), QJsonObject{{QStringLiteral("chunkBytes"), bytes},
                                                                       {QStringLiteral("intervalSeconds"), 600}}}});
}

class DownloadBounds : public DownloadTestbed
{
protected:
    // The packages have to be in the scenario before startServer() gets it, so the tests of this
    // fixture find the server already running and never start it themselves.
    void SetUp() override
    {
        ASSERT_TRUE(kStallShortened);
        DownloadTestbed::SetUp();
        QJsonObject all = scenario();
        QJsonObject packages = all.value(QStringLiteral("packages")).toObject();
        // The content is 20 bytes long, matching the size text "20" that PackageSize gives this
        // package; only the repetition takes it over the bound.
        packages.insert(QStringLiteral("endless.run"), endless("twenty bytes of data"));
        packages.insert(QStringLiteral("bound.run"), package(kBoundBody, {}));
        // 43 bytes, the smallest body that a bound of 42 has to refuse.
        packages.insert(QStringLiteral("bound-plus-one.run"), package(QByteArray(kBoundBody).append('!'), {}));
        packages.insert(QStringLiteral("silent.run"), silentAfter(4));
        // Ends cleanly, without the connection error that a cut connection
        // gives, one byte short of its announced length.
        packages.insert(QStringLiteral("short.run"),
                        package(kShortBody, {{QStringLiteral("announcedBytes"), int(sizeof kShortBody)}}));
        // Unlike silent.run, which stops in the middle of its body, this one covers silence before
        // anything has arrived.
        packages.insert(QStringLiteral("unanswered.run"),
                        package("never sent", {{QStringLiteral("delaySeconds"), 600}}));
        // A byte every tenth of the stall bound, for two and a half times it.
        packages.insert(
            QStringLiteral("trickle.run"),
            package("twenty-five bytes of text",
                    {{QStringLiteral("slow"), QJsonObject{{QStringLiteral("chunkBytes"), 1},
                                                          {QStringLiteral("intervalSeconds"), kStallMs / 10000.0}}}}));
        // toObject() returned a copy, so the extended packages must be put back or the server
        // would know none of them.
        all.insert(QStringLiteral("packages"), packages);
        startServer(all);
    }

    Vellora::Update sizedUpdate(const char* sizeText) const
    {
        Vellora::Update update = packageUpdate(QStringLiteral("U1"), false);
        update.setFileSize(QString::fromLatin1(sizeText));
        return update;
    }

    // Each call has a Downloader of its own, which is gone again when the caller looks at the
    // directory and the settings. After a timeout the spy is empty; the default outcome then
    // avoids reading an entry that does not exist, and the failed expectation marks the test.
    PackageOutcome download(const QString& name, const Vellora::Update& update)
    {
        Downloader downloader;
        const auto done = packageDoneSpy(downloader);
        downloader.doDownload(packageUrl(name), update);
        EXPECT_TRUE(waitForSignals(*done));
        return done->isEmpty() ? PackageOutcome{} : outcomeAt(*done, 0);
    }

    // "delivered", or the log line of the named download's failure.
    std::string namedOutcome(const QUrl& url)
    {
        // A failed named download sends no signal and shows only in the log. Remembering the
        // length first lets mid() return just what this download added, even when the same test
        // has logged failures before.
        const int logged = logText().size();
        Downloader downloader;
        const auto done = namedDoneSpy(downloader);
        downloader.doDownload(url, QStringLiteral("picture"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !done->isEmpty() || logText().size() > logged; }, kDownloadTimeoutMs));
        return done->isEmpty() ? logText().mid(logged).toStdString() : "delivered";
    }

    // The name "picture" must match the one namedOutcome() passes. The closing line feed makes the
    // comparison cover the whole log text added, so an extra line or a longer reason fails too.
    static std::string failureLine(const QString& why)
    {
        return (logLineStart({QStringLiteral("picture"), QStringLiteral(" failed: "), why}) + QLatin1Char('\n'))
            .toStdString();
    }

    static bool writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

    // Looks at both places a download can leave traces, the directory and the settings; a record
    // without a file would otherwise go unnoticed. It holds only for downloads made for the update
    // U1.
    void expectNothingKept() const
    {
        EXPECT_EQ(accountDirectoryEntries(), QStringList());
        EXPECT_TRUE(recordedFile(QStringLiteral("U1")).isEmpty());
    }
};

struct SizeCase
{
    const char* name;
    const char* package;
    const char* sizeText;
    qint64 bound;  // 0: the download succeeds
};

// GoogleTest finds this overload by the argument's type; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PackageSize : public DownloadBounds, public testing::WithParamInterface<SizeCase>
{
};

TEST_P(PackageSize, ABodyMoreThanTwiceItsSizeTextFailsAndLeavesNothing)
{
    const SizeCase& c = GetParam();
    const PackageOutcome outcome = download(QString::fromLatin1(c.package), sizedUpdate(c.sizeText));
    if (c.bound == 0) {
        EXPECT_EQ(outcome.error, QNetworkReply::NoError);
        const QByteArray served =
            QLatin1String(c.package) == QLatin1String("bound.run") ? QByteArray(kBoundBody) : packageContent();
        // EXPECT_TRUE around the comparison keeps a body of 3 MiB out of the failure message,
        // which EXPECT_EQ would print.
        EXPECT_TRUE(fileContent(recordedFile(QStringLiteral("U1"))) == served);
        return;
    }
    // The bound is part of the message, so a refusal at a different limit fails the test as well.
    const QString text = QStringLiteral("The body is larger than %1 bytes").arg(c.bound);
    EXPECT_EQ(outcome.error, QNetworkReply::UnknownContentError);
    EXPECT_EQ(outcome.errorText, text);
    expectNothingKept();
    const QString line =
        logLineStart({QStringLiteral("Download of "), packageUrl(QString::fromLatin1(c.package)).toString(),
                      QStringLiteral(" failed: "), text});
    EXPECT_TRUE(logText().contains(line)) << logText().toStdString();
}

// The expected bounds fit twice the size text plus one unit: 2 × (20 + 1) = 42 and 2 × (1 + 1) ×
// 1024 = 4096. By the same sum "1 MB" allows 4 MiB, so the 3 MiB package passes. "about 1 kB" must
// count as no size at all, since a bound of 4096 would refuse the package.
INSTANTIATE_TEST_SUITE_P(Downloads, PackageSize,
                         testing::Values(SizeCase{"endless body of a 20 byte package", "endless.run", "20", 42},
                                         SizeCase{"body of exactly the bound", "bound.run", "20", 0},
                                         SizeCase{"body one byte above the bound", "bound-plus-one.run", "20", 42},
                                         SizeCase{"3 MiB package said to be 1 kB", "pen-2.0.run", "1 kB", 4096},
                                         SizeCase{"3 MiB package said to be 1 MB", "pen-2.0.run", "1 MB", 0},
                                         SizeCase{"3 MiB package said to be 3.9 MB", "pen-2.0.run", "3.9 MB", 0},
                                         SizeCase{"3 MiB package without a size text", "pen-2.0.run", "", 0},
                                         SizeCase{"3 MiB package with an unreadable size text", "pen-2.0.run",
                                                  "about 1 kB", 0}),
                         CaseNameOf());

TEST_F(DownloadBounds, ADownloadThatReceivesNothingForTheStallTimeFails)
{
    // Unscaled, 1500 / 1000.0 gives "1.5"; an integer division would expect "1" here.
    const QString stalled = QStringLiteral("Nothing received for %1 seconds").arg(kStallMs / 1000.0);
    for (const char* name : {"silent.run", "unanswered.run"}) {
        SCOPED_TRACE(name);
        const PackageOutcome outcome = download(QString::fromLatin1(name), sizedUpdate(""));
        EXPECT_EQ(outcome.error, QNetworkReply::UnknownContentError);
        EXPECT_EQ(outcome.errorText, stalled);
        expectNothingKept();
        // The same silence again as a named download, which keeps to the same stall time but
        // reports it through the log alone.
        EXPECT_EQ(namedOutcome(packageUrl(QString::fromLatin1(name))), failureLine(stalled));
    }
    // Unscaled, a byte comes every 0.15 seconds and the 25 bytes take over 3.5 seconds, more than
    // twice the bound of 1.5. A limit on the whole duration would fail this download.
    EXPECT_EQ(download(QStringLiteral("trickle.run"), sizedUpdate("")).error, QNetworkReply::NoError)
        << "every byte starts the stall time again";
}

// Without a checksum to catch it, a short body would be installed.
TEST_F(DownloadBounds, ABodyShorterThanAnnouncedFailsThoughItEndedCleanly)
{
    const PackageOutcome outcome = download(QStringLiteral("short.run"), sizedUpdate(""));
    // The server closes in good order, so this error can only come from comparing the 21 bytes
    // received with the 22 announced.
    EXPECT_EQ(outcome.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(outcome.errorText, kShortBodyText);
    expectNothingKept();
    EXPECT_EQ(namedOutcome(packageUrl(QStringLiteral("short.run"))), failureLine(kShortBodyText));
}

TEST_F(DownloadBounds, NamedDownloadsAreBoundedAndFetchOnlyHttpAndHttps)
{
    QTemporaryDir local;
    const QString secret = local.filePath(QStringLiteral("secret.png"));
    // The file exists and is readable, so the refusal below is due to the scheme and not to a
    // missing file.
    ASSERT_TRUE(writeFile(secret, "local bytes"));

    EXPECT_EQ(namedOutcome(packageUrl(QStringLiteral("readme.txt"))), "delivered");
    EXPECT_EQ(namedOutcome(packageUrl(QStringLiteral("endless.run"))), failureLine(kNamedBoundText));
    EXPECT_EQ(namedOutcome(QUrl::fromLocalFile(secret)),
              failureLine(QStringLiteral("Links of the scheme \"file\" are not fetched")));
}

TEST_F(DownloadBounds, AResourceKeptLikeAPackageIsBoundedAndFetchedOnlyOverHttpAndHttps)
{
    QTemporaryDir local;
    const QString secret = local.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(writeFile(secret, "local bytes"));
    const struct
    {
        QUrl url;
        QNetworkReply::NetworkError error;
        QString text;
    } cases[] = {
        {QUrl::fromLocalFile(secret), QNetworkReply::ProtocolUnknownError,
         QStringLiteral("Links of the scheme \"file\" are not fetched")},
        {QUrl(QStringLiteral("ftp://127.0.0.1/icon.png")), QNetworkReply::ProtocolUnknownError,
         QStringLiteral("Links of the scheme \"ftp\" are not fetched")},
        {packageUrl(QStringLiteral("endless.run")), QNetworkReply::UnknownContentError, kNamedBoundText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // A new Downloader and spy for each case, so entry 0 is the outcome of this very link.
        Downloader downloader;
        const auto done = packageDoneSpy(downloader);
        downloader.doDownloadResource(c.url, packageUpdate(QStringLiteral("U1"), false));
        ASSERT_TRUE(waitForSignals(*done));
        EXPECT_EQ(outcomeAt(*done, 0).error, c.error);
        EXPECT_EQ(outcomeAt(*done, 0).errorText, c.text);
        expectNothingKept();
    }
    // The counterpart that must succeed comes after the loop, because a resource that was kept
    // would break expectNothingKept() there.
    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    downloader.doDownloadResource(packageUrl(QStringLiteral("readme.txt")), packageUpdate(QStringLiteral("U1"), false));
    ASSERT_TRUE(waitForSignals(*done));
    EXPECT_EQ(outcomeAt(*done, 0).error, QNetworkReply::NoError);
}

TEST_F(DownloadBounds, ALinkUnderThePackagesNameIsReplacedNotFollowed)
{
    const QString target =
        Vellora::LocalFile::getDownloadLocation(packageUrl(QStringLiteral("pen-2.0.run")).toString());
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    // Recorded or not; a recorded link to the package's very bytes would pass the checksum.
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "not recorded");
        const QByteArray victimContent = recorded ? packageContent() : QByteArray("the victim's own bytes");
        ASSERT_TRUE(writeFile(victim, victimContent));
        // Removes the link or file itself, never the victim behind a link. The second round needs
        // it: the first leaves the downloaded package here, and QFile::link() does not overwrite.
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(victim, target));
        if (recorded)
            Vellora::Settings().setCachedFile(QStringLiteral("U1"), target);
        // One more request afterwards proves that the package was really fetched and the recorded
        // link not taken for a finished download.
        const int requestsBefore = server->requestsTo(QStringLiteral("/packages/pen-2.0.run")).size();

        EXPECT_EQ(download(QStringLiteral("pen-2.0.run"), packageUpdate(QStringLiteral("U1"))).error,
                  QNetworkReply::NoError);
        EXPECT_EQ(server->requestsTo(QStringLiteral("/packages/pen-2.0.run")).size(), requestsBefore + 1);
        // When recorded, the victim already holds the package's bytes, so writing through the link
        // would leave both contents as expected; only this check would notice. In the other round
        // the victim's own bytes would show it.
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_TRUE(fileContent(target) == packageContent());
        EXPECT_TRUE(fileContent(victim) == victimContent);
    }
}

}  // namespace
