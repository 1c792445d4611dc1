// Named downloads (bodies handed over in memory) and cancel(), against the
// loopback update server with the real event loop.
#include "downloadtestbed.h"
#include "testdeadline.h"

#include <QTest>

using Vellora::Downloader;

namespace {

class NamedDownload : public DownloadTestbed
{
protected:
    void SetUp() override
    {
        DownloadTestbed::SetUp();
        startServer();
    }
};

TEST_F(NamedDownload, EveryFinishedDownloadDeliversItsBodyUnderItsName)
{
    const struct
    {
        const char* package;
        const char* name;
        QByteArray body;
    } cases[] = {
        {"readme.txt", "with line feeds", "first line\nsecond line\n"},
        {"no-line-feed.txt", "without a line feed", "no line feed"},
        {"empty.txt", "empty", ""},
    };
    // All three downloads run at once on a single Downloader, so a body handed over under another
    // download's name would show.
    Downloader downloader;
    const auto done = namedDoneSpy(downloader);
    QSignalSpy progress(&downloader, &Downloader::downloadProgress);
    for (const auto& c : cases)
        downloader.doDownload(packageUrl(QString::fromLatin1(c.package)), QString::fromLatin1(c.name));

    ASSERT_TRUE(waitForSignals(*done, 3));
    // The downloads may end in any order, so they are matched by name: argument 0 of the signal is
    // the body, argument 1 the name.
    QMap<QString, QByteArray> delivered;
    for (const QList<QVariant>& arguments : *done)
        delivered.insert(arguments.at(1).toString(), arguments.at(0).toByteArray());
    // The default value tells a download that never arrived from "empty", whose correct body has
    // no bytes.
    for (const auto& c : cases)
        EXPECT_EQ(delivered.value(QString::fromLatin1(c.name), "(not delivered)"), c.body) << c.name;
    EXPECT_TRUE(progress.isEmpty()) << "named downloads report no progress";
    EXPECT_FALSE(downloader.isDownloading());
    // Gives a second signal of the three downloads time to arrive before the count: 3 and the
    // later one make 4.
    ASSERT_TRUE(finishALaterDownload(downloader));
    EXPECT_EQ(done->count(), 4) << "each download ends once";
}

TEST_F(NamedDownload, AFailedDownloadIsLoggedUnderItsNameAndDeliversNothing)
{
    Downloader downloader;
    const auto named = namedDoneSpy(downloader);
    const auto packages = packageDoneSpy(downloader);
    downloader.doDownload(packageUrl(QStringLiteral("missing.png")), QStringLiteral("picture"));

    const QString failure = logLineStart({QStringLiteral("picture"), QStringLiteral(" failed: ")});
    // A failure sends no signal to wait for, so the log is watched instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logText().contains(failure); }, testDeadlineMs()))
        << logText().toStdString();
    ASSERT_TRUE(finishALaterDownload(downloader));
    EXPECT_EQ(named->count(), 1) << "only the later download delivers";
    EXPECT_TRUE(packages->isEmpty());
}

TEST_F(NamedDownload, CancelAbortsPackagesAndLeavesNamedDownloadsRunning)
{
    Downloader downloader;
    const auto packageDone = packageDoneSpy(downloader);
    const auto namedDone = namedDoneSpy(downloader);
    QSignalSpy progress(&downloader, &Downloader::downloadProgress);
    const QUrl packageLink = packageUrl(QStringLiteral("slow.run"));
    downloader.doDownload(packageLink, packageUpdate(QStringLiteral("U1")));
    downloader.doDownload(packageUrl(QStringLiteral("slow.run")), QStringLiteral("page"));
    // Named downloads report no progress, so this signal can only come from the package, although
    // both fetch the same link. Cancelling before it would not test a transfer under way.
    ASSERT_TRUE(waitForSignals(progress)) << "the package is under way";

    downloader.cancel();
    ASSERT_TRUE(waitForSignals(*packageDone));
    const PackageOutcome outcome = outcomeAt(*packageDone, 0);
    EXPECT_EQ(outcome.updateCode, QStringLiteral("U1"));
    EXPECT_EQ(outcome.error, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(downloader.isDownloading());
    EXPECT_TRUE(logText().contains(
        logLineStart({QStringLiteral("Download of "), packageLink.toString(), QStringLiteral(" failed: ")})))
        << logText().toStdString();

    // The named download started before cancel() and must still deliver the whole body, not just
    // the part received by then.
    ASSERT_TRUE(waitForSignals(*namedDone));
    EXPECT_EQ(namedDone->at(0).at(1).toString(), QStringLiteral("page"));
    EXPECT_TRUE(namedDone->at(0).at(0).toByteArray() == packageContent());
    // Holds for both downloads: the cancelled package leaves no partial file, and the completed
    // body of the named one was handed over in memory without touching the directory.
    EXPECT_EQ(accountDirectoryEntries(), QStringList());
    EXPECT_TRUE(recordedFile(QStringLiteral("U1")).isEmpty());
}

}  // namespace
