// Package downloads against the loopback update server, with the real event
// loop: where a package lands, when it is reused, and that every failure
// leaves nothing behind.
#include "casename.h"
#include "downloadtestbed.h"
#include "testdeadline.h"

#include "store/settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Vellora::Downloader;

namespace {

// The server runs with the default scenario before a test body begins, and it belongs to that one
// test, so the request counts below start from zero.
class PackageDownload : public DownloadTestbed
{
protected:
    void SetUp() override
    {
        // The base class goes first: it writes the package file that scenario() points the server
        // to, and it clears what an earlier test left in the folders.
        DownloadTestbed::SetUp();
        startServer();
    }

    int requestsFor(const QString& name) const
    {
        return server->requestsTo(QStringLiteral("/packages/") + name).size();
    }

    // Downloads pen-2.0.run as update code to its end; the outcome.
    PackageOutcome downloadPen(const QString& code)
    {
        // This downloader ends with the call. What a later downloader can know of this download
        // comes from the recorded path and the file on disk, which is what the reuse tests rely
        // on.
        Downloader downloader;
        const auto done = packageDoneSpy(downloader);
        EXPECT_NE(downloader.doDownload(packageUrl(QStringLiteral("pen-2.0.run")), packageUpdate(code)), nullptr);
        EXPECT_TRUE(waitForSignals(*done));
        return outcomeAt(*done, 0);
    }
};

// Runs the same download over http and then https, each under its own update code, so the record
// made by the first pass cannot let the second one skip its request.
TEST_F(PackageDownload, LandsInTheAccountDirectoryWithItsContentAndIsRecorded)
{
    const struct
    {
        const char* scheme;
        const char* code;
    } schemes[] = {{"http", "U-http"}, {"https", "U-https"}};
    // The https pass needs the test CA before its request; the "untrusted certificate" case
    // further down leaves this call out and expects the handshake to fail.
    server->trustCaInThisProcess();
    const QString target = accountDirectory() + QStringLiteral("/pen-2.0.run");

    for (const auto& scheme : schemes) {
        SCOPED_TRACE(scheme.scheme);
        // Without this the second pass could find the first pass's file and pass its content check
        // without having written anything.
        QFile::remove(target);
        const QString base =
            QLatin1String(scheme.scheme) == QLatin1String("https") ? server->httpsUrl() : server->httpUrl();
        Downloader downloader;
        const auto done = packageDoneSpy(downloader);
        QSignalSpy progress(&downloader, &Downloader::downloadProgress);

        const QNetworkReply* reply = downloader.doDownload(QUrl(base + QStringLiteral("/packages/pen-2.0.run")),
                                                           packageUpdate(QString::fromLatin1(scheme.code)));
        ASSERT_NE(reply, nullptr);
        // Control has not returned to the event loop yet, so the transfer cannot have finished and
        // the downloader must still count as busy.
        EXPECT_TRUE(downloader.isDownloading());
        ASSERT_TRUE(waitForSignals(*done));

        const PackageOutcome outcome = outcomeAt(*done, 0);
        EXPECT_EQ(outcome.updateCode, QString::fromLatin1(scheme.code));
        EXPECT_EQ(outcome.error, QNetworkReply::NoError);
        EXPECT_FALSE(downloader.isDownloading());
        // The listing includes hidden files, so a temporary file left beside the package would
        // fail here too.
        EXPECT_EQ(accountDirectoryEntries(), QStringList{QStringLiteral("pen-2.0.run")});
        // Compared inside EXPECT_TRUE so that a mismatch does not print two arrays of three
        // megabytes.
        EXPECT_TRUE(fileContent(target) == packageContent());
        EXPECT_EQ(recordedFile(QString::fromLatin1(scheme.code)), target);
        // last() needs a non-empty list, so a missing progress signal has to end the test here.
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last().at(0).toLongLong(), kPackageSize);
    }
}

// A reused file is answered within doDownload() itself: it returns null because there is no reply
// to follow, and done is emitted before it returns.
TEST_F(PackageDownload, TheNextDownloadOfTheSameUpdateReusesTheFileWithoutARequest)
{
    ASSERT_EQ(downloadPen(QStringLiteral("U1")).error, QNetworkReply::NoError);
    ASSERT_EQ(requestsFor(QStringLiteral("pen-2.0.run")), 1);

    // With the checksum the file is checked first; without one it is taken as it is.
    for (const bool withChecksum : {true, false}) {
        SCOPED_TRACE(withChecksum ? "with checksum" : "without checksum");
        Downloader downloader;
        const auto done = packageDoneSpy(downloader);
        EXPECT_EQ(downloader.doDownload(packageUrl(QStringLiteral("pen-2.0.run")),
                                        packageUpdate(QStringLiteral("U1"), withChecksum)),
                  nullptr);
        // The event loop has not run since the call, so a done that was merely queued would not be
        // counted yet.
        ASSERT_EQ(done->count(), 1) << "done comes during the call";
        const PackageOutcome outcome = outcomeAt(*done, 0);
        EXPECT_EQ(outcome.updateCode, QStringLiteral("U1"));
        EXPECT_EQ(outcome.error, QNetworkReply::NoError);
        EXPECT_TRUE(outcome.errorText.isEmpty());
        EXPECT_FALSE(downloader.isDownloading());
        // Gives a stray request for the package time to reach the server; otherwise the final
        // count could be read too early and still show 1.
        ASSERT_TRUE(finishALaterDownload(downloader));
    }
    EXPECT_EQ(requestsFor(QStringLiteral("pen-2.0.run")), 1);
}

// Covers two ways to lose a reusable file: its content changes while the record stays, and then
// both file and record go. The request count rises from 1 to 2 and then to 3.
TEST_F(PackageDownload, ARecordedFileThatNoLongerMatchesOrIsGoneIsFetchedAgain)
{
    const QString target = accountDirectory() + QStringLiteral("/pen-2.0.run");
    ASSERT_EQ(downloadPen(QStringLiteral("U1")).error, QNetworkReply::NoError);

    QFile changed(target);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    // One byte more, 3145852 instead of 3145851, is enough for the SHA-1 to differ from the
    // update's, while the record still names this file.
    changed.write("x");
    changed.close();
    {
        Downloader downloader;
        const auto done = packageDoneSpy(downloader);
        EXPECT_NE(downloader.doDownload(packageUrl(QStringLiteral("pen-2.0.run")), packageUpdate(QStringLiteral("U1"))),
                  nullptr);
        // Checked before the event loop runs, so the removal has to happen inside doDownload(),
        // not when the new content arrives.
        EXPECT_FALSE(QFile::exists(target)) << "the stale file goes before the request";
        ASSERT_TRUE(waitForSignals(*done));
        EXPECT_EQ(outcomeAt(*done, 0).error, QNetworkReply::NoError);
    }
    EXPECT_TRUE(fileContent(target) == packageContent());
    EXPECT_EQ(requestsFor(QStringLiteral("pen-2.0.run")), 2);

    ASSERT_TRUE(QFile::remove(target));
    // An empty path stands for no record, so the next download starts as if U1 had not been
    // fetched before.
    Vellora::Settings().setCachedFile(QStringLiteral("U1"), QString());
    ASSERT_EQ(downloadPen(QStringLiteral("U1")).error, QNetworkReply::NoError);
    EXPECT_TRUE(fileContent(target) == packageContent());
    EXPECT_EQ(recordedFile(QStringLiteral("U1")), target);
    EXPECT_EQ(requestsFor(QStringLiteral("pen-2.0.run")), 3);
}

// Two downloads overlap on one downloader. The short one ends first without a done of its own; the
// signal comes when both are over and carries U2, yet both files are recorded under their own
// codes.
TEST_F(PackageDownload, TwoDownloadsEndInOneDoneWithTheLaterOnesUpdate)
{
    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    // U1 goes without a checksum because packageUpdate() hashes the package content, which the
    // text of readme.txt would not match. slow.run serves the package itself, so U2 can keep its
    // checksum.
    ASSERT_NE(
        downloader.doDownload(packageUrl(QStringLiteral("readme.txt")), packageUpdate(QStringLiteral("U1"), false)),
        nullptr);
    ASSERT_NE(downloader.doDownload(packageUrl(QStringLiteral("slow.run")), packageUpdate(QStringLiteral("U2"))),
              nullptr);

    ASSERT_TRUE(waitForSignals(*done));
    EXPECT_FALSE(downloader.isDownloading());
    const PackageOutcome outcome = outcomeAt(*done, 0);
    EXPECT_EQ(outcome.updateCode, QStringLiteral("U2"));
    EXPECT_EQ(outcome.error, QNetworkReply::NoError);
    EXPECT_EQ(recordedFile(QStringLiteral("U1")), accountDirectory() + QStringLiteral("/readme.txt"));
    EXPECT_EQ(recordedFile(QStringLiteral("U2")), accountDirectory() + QStringLiteral("/slow.run"));
    // A second, late done for U1 would arrive during this extra download. The extra one reports
    // through the other done overload, so it does not raise the count checked next.
    ASSERT_TRUE(finishALaterDownload(downloader));
    EXPECT_EQ(done->count(), 1);
}

// Downloads that fail: whatever went wrong, no file (partial or temporary)
// stays and nothing is recorded.
struct FailedDownload
{
    const char* name;
    const char* package;
    bool overHttps;  // without trusting the test CA
    QNetworkReply::NetworkError error;
    const char* errorText;             // empty: not compared
    const char* logged;                // after "Download of <url> failed: "; null: no such line
    bool savedBeforeTheCheck = false;  // recorded, then deleted: the record names no file
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the bytes of the struct.
void PrintTo(const FailedDownload& c, std::ostream* out)
{
    *out << c.name;
}

class FailedPackageDownload : public PackageDownload, public testing::WithParamInterface<FailedDownload>
{
};

// Each case starts like a normal download and gets a reply; the failure arrives later through
// done. The checks then cover the signal, the folder, the record and the log, in that order.
TEST_P(FailedPackageDownload, LeavesNoFileAndNoUsableRecord)
{
    const FailedDownload& c = GetParam();
    const QString package = QString::fromLatin1(c.package);
    // Built by hand because packageUrl() uses the http address, and one case needs https.
    const QUrl url(QString(c.overHttps ? server->httpsUrl() : server->httpUrl()) + QStringLiteral("/packages/")
                   + package);
    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    ASSERT_NE(downloader.doDownload(url, packageUpdate(QStringLiteral("U1"))), nullptr);
    ASSERT_TRUE(waitForSignals(*done));

    const PackageOutcome outcome = outcomeAt(*done, 0);
    EXPECT_EQ(outcome.error, c.error);
    if (*c.errorText) {
        EXPECT_EQ(outcome.errorText, QString::fromUtf8(c.errorText));
    }
    EXPECT_EQ(accountDirectoryEntries(), QStringList());
    // QFile::exists() is also false for an empty path, so this accepts a cleared record as well as
    // one that names the deleted file. In the other cases nothing may have been recorded at all.
    if (c.savedBeforeTheCheck) {
        EXPECT_FALSE(QFile::exists(recordedFile(QStringLiteral("U1"))));
    } else {
        EXPECT_TRUE(recordedFile(QStringLiteral("U1")).isEmpty());
    }
    // logLineStart() adds a blank after each item, and these items carry blanks of their own, so
    // the expected text has two blanks on both sides of the URL and two after "failed:".
    const QString failureLine =
        logLineStart({QStringLiteral("Download of "), url.toString(), QStringLiteral(" failed: ")});
    // An empty string and null differ here: "" asks for the line with whatever reason follows,
    // while null asks that the line be absent.
    if (c.logged) {
        EXPECT_TRUE(logText().contains(failureLine + QString::fromUtf8(c.logged))) << logText().toStdString();
    } else {
        EXPECT_FALSE(logText().contains(failureLine)) << logText().toStdString();
    }
    // Holds for the whole table: the redirection points to pen-2.0.run but must stop at the 302,
    // and the untrusted https case asks for that package but fails in the handshake, before an
    // HTTP request is sent.
    EXPECT_EQ(requestsFor(QStringLiteral("pen-2.0.run")), 0) << "a redirection is not followed";
}

// The dropped cases cut the body after 100000 of 3145851 bytes. The checksum mismatch is told
// through the signal alone, and the 302 gives the same text in the signal and in the log.
INSTANTIATE_TEST_SUITE_P(
    Downloads, FailedPackageDownload,
    testing::Values(
        FailedDownload{"checksum mismatch", "tampered.run", false, QNetworkReply::UnknownContentError,
                       "Invalid checksum. Try again later, or check your internet connection.", nullptr, true},
        FailedDownload{"not found", "gone.run", false, QNetworkReply::ContentNotFoundError, "", ""},
        FailedDownload{"redirection", "moved.run", false, QNetworkReply::UnknownContentError,
                       "The server replied with HTTP status 302", "The server replied with HTTP status 302"},
        FailedDownload{"connection dropped mid body", "dropped.run", false, QNetworkReply::RemoteHostClosedError, "",
                       ""},
        FailedDownload{"connection dropped mid body of a re-sent request", "dropped-after-a-reset.run", false,
                       QNetworkReply::RemoteHostClosedError, "", ""},
        FailedDownload{"untrusted certificate", "pen-2.0.run", true, QNetworkReply::SslHandshakeFailedError, "", ""}),
    CaseNameOf());

// The download directory and the product folder above it must be ours alone;
// the file is not written through a link.
struct UnsafeDirectory
{
    const char* name;
    const char* replaced;  // "product" or "account" folder
    // Ends the expected log line, after the path of the replaced folder and a colon.
    const char* reason;
};

void PrintTo(const UnsafeDirectory& c, std::ostream* out)
{
    *out << c.name;
}

class UnsafeDownloadDirectory : public PackageDownload, public testing::WithParamInterface<UnsafeDirectory>
{
protected:
    // Looks into subfolders and includes hidden and system entries, so partial files under
    // unexpected names are found too. A folder that does not exist gives an empty list.
    static QStringList filesBelow(const QString& directory)
    {
        QStringList files;
        QDirIterator entries(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (entries.hasNext())
            files << entries.next();
        return files;
    }
};

// Puts a link where a download folder belongs and expects the download to fail, with no file on
// either side of the link.
TEST_P(UnsafeDownloadDirectory, FailsTheDownloadWithALogLine)
{
    const UnsafeDirectory& c = GetParam();
    const QString account = accountDirectory();
    // The product folder is the parent of the account folder, so "product" goes one level up and
    // another value selects the account folder itself.
    const QString replaced =
        QLatin1String(c.replaced) == QLatin1String("product") ? QFileInfo(account).path() : account;
    QTemporaryDir elsewhere;
    // The link needs an existing parent, but its own name must be free; SetUp() has removed the
    // product folder and what was in it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(replaced).path()));
    ASSERT_TRUE(QFile::link(elsewhere.path(), replaced));

    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    downloader.doDownload(packageUrl(QStringLiteral("pen-2.0.run")), packageUpdate(QStringLiteral("U1")));
    ASSERT_TRUE(waitForSignals(*done));

    EXPECT_NE(outcomeAt(*done, 0).error, QNetworkReply::NoError);
    EXPECT_TRUE(recordedFile(QStringLiteral("U1")).isEmpty());
    // A write through the link would end up in this directory, so it is searched as well as the
    // account path.
    EXPECT_EQ(filesBelow(elsewhere.path()), QStringList());
    EXPECT_EQ(filesBelow(account), QStringList());
    // Folder and reason are joined into one item because logLineStart() would put an extra blank
    // between two items.
    const QString line = logLineStart({QStringLiteral("Could not open "), account + QStringLiteral("/pen-2.0.run"),
                                       QStringLiteral(" for writing: "),
                                       QStringLiteral("Unsafe download directory ") + replaced + QStringLiteral(": ")
                                           + QString::fromLatin1(c.reason)});
    EXPECT_TRUE(logText().contains(line)) << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Downloads, UnsafeDownloadDirectory,
                         testing::Values(UnsafeDirectory{"account folder is a link", "account", "not a directory"}),
                         CaseNameOf());

// An account folder of ours that its group may write (a plain mkdir under
// umask 002) is closed to us alone, and the package lands there.
TEST_F(PackageDownload, AnAccountFolderOpenToItsGroupIsClosedAndUsed)
{
    const QString account = accountDirectory();
    ASSERT_TRUE(QDir().mkpath(account));
    // Set explicitly because the mode that mkpath() leaves depends on the umask of the process
    // running the tests.
    ASSERT_EQ(::chmod(QFile::encodeName(account).constData(), 0775), 0);

    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    downloader.doDownload(packageUrl(QStringLiteral("pen-2.0.run")), packageUpdate(QStringLiteral("U1")));
    ASSERT_TRUE(waitForSignals(*done));

    EXPECT_EQ(outcomeAt(*done, 0).error, QNetworkReply::NoError);
    EXPECT_EQ(recordedFile(QStringLiteral("U1")), account + QStringLiteral("/pen-2.0.run"));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(account).constData(), &status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the folder must go
    // from 0775 to exactly 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// A product folder in the shared place that is a link (not ours) is passed
// over for one of our own beside it: nothing goes through the link.
TEST_F(PackageDownload, AProductFolderThatIsALinkGivesWayToOurOwn)
{
    const QString productFolder = QFileInfo(accountDirectory()).path();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(productFolder).path()));
    // The link takes the name of the product folder itself, one level higher than in the refused
    // case above, and here the download is expected to succeed.
    ASSERT_TRUE(QFile::link(elsewhere.path(), productFolder));

    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    downloader.doDownload(packageUrl(QStringLiteral("pen-2.0.run")), packageUpdate(QStringLiteral("U1")));
    ASSERT_TRUE(waitForSignals(*done));

    EXPECT_EQ(outcomeAt(*done, 0).error, QNetworkReply::NoError);
    const QString ownFolder = productFolder + QStringLiteral("-") + QString::number(::geteuid());
    // For user id 1000 the folder name ends in "-1000". The slash after it keeps a longer name
    // such as "-10001" from matching.
    EXPECT_TRUE(recordedFile(QStringLiteral("U1")).startsWith(ownFolder + QLatin1Char('/')))
        << recordedFile(QStringLiteral("U1")).toStdString();
    // A folder created through the link would fail this as well as a file would.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// Sends one package download and one named download with credentials in their links, since both
// kinds write a failure line. Neither file is in scenario(), so both fail.
TEST_F(PackageDownload, LogLinesCarryNoUserNameOrPassword)
{
    QUrl packageLink = packageUrl(QStringLiteral("missing.run"));
    // "%40" is an encoded "@". The check below looks for "s3cr", the part before it, and so finds
    // the password in encoded and in decoded form.
    packageLink.setUserInfo(QStringLiteral("alice:s3cr%40t"));
    QUrl namedLink = packageUrl(QStringLiteral("missing.png"));
    namedLink.setUserInfo(QStringLiteral("alice:s3cr%40t"));

    Downloader packages;
    const auto packageDone = packageDoneSpy(packages);
    packages.doDownload(packageLink, packageUpdate(QStringLiteral("U1")));
    Downloader named;
    named.doDownload(namedLink, QStringLiteral("picture"));
    ASSERT_TRUE(waitForSignals(*packageDone));
    const QString namedFailure = logLineStart({QStringLiteral("picture"), QStringLiteral(" failed: ")});
    // The named download's failure is awaited through its log line, because the log is copied just
    // below and must already hold both failures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logText().contains(namedFailure); }, testDeadlineMs()));

    const QString log = logText();
    // The rest of the link must still be logged: the expected text is the same URL without the
    // user info.
    EXPECT_TRUE(
        log.contains(logLineStart({QStringLiteral("Download of "), packageUrl(QStringLiteral("missing.run")).toString(),
                                   QStringLiteral(" failed: ")})))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("alice"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr"))) << log.toStdString();
    // Shows that both downloads really reached the server, so the clean log does not come from
    // requests that were not sent.
    EXPECT_EQ(requestsFor(QStringLiteral("missing.run")), 1);
    EXPECT_EQ(requestsFor(QStringLiteral("missing.png")), 1);
}

}  // namespace
