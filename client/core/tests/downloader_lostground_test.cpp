// Downloads that lose the ground under them: a full disk and a lost network.
// The real cases run again in a child process inside a private mount
// namespace or a network namespace (they need root); the reaction to a lost
// network is also driven directly, which works anywhere.
#include "childtest.h"
#include "downloadtestbed.h"
#include "testdeadline.h"
#include "testnetwork.h"

#include "fetch/localfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkConfigurationManager>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using Vellora::Downloader;

namespace {

constexpr int kConnectionLost = 118;
const char kPackageUrlVariable[] = "VE_TEST_PACKAGE_URL";
const char kLinkVariable[] = "VE_TEST_LINK";

// Network reachability is deprecated in Qt, but it is how a lost link shows.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
using Accessibility = QNetworkAccessManager::NetworkAccessibility;
constexpr Accessibility kNotAccessible = QNetworkAccessManager::NotAccessible;
constexpr Accessibility kAccessible = QNetworkAccessManager::Accessible;
constexpr Accessibility kUnknownAccessibility = QNetworkAccessManager::UnknownAccessibility;
QT_WARNING_POP

class LostGround : public DownloadTestbed
{
protected:
    // Runs the application's event loop, as a run does, until something ends
    // it; a run that hangs ends with -1.
    static int runEventLoop()
    {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(testDeadlineMs());
        return QCoreApplication::exec();
    }

    // After an aborted download: no file, nothing recorded, the one message.
    void expectAbortedWithConnectionLost(const QSignalSpy& done)
    {
        ASSERT_EQ(done.count(), 1);
        const PackageOutcome outcome = outcomeAt(done, 0);
        EXPECT_EQ(outcome.updateCode, QStringLiteral("U1"));
        EXPECT_EQ(outcome.error, QNetworkReply::OperationCanceledError);
        EXPECT_EQ(accountDirectoryEntries(), QStringList());
        EXPECT_TRUE(recordedFile(QStringLiteral("U1")).isEmpty());
        EXPECT_TRUE(logText().contains(QStringLiteral("LOG: Connection lost. Download aborted. \n")))
            << logText().toStdString();
    }
};

TEST_F(LostGround, AFullDiskLeavesNoPartialFileAndReportsTheFilesError)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    // A 1 MiB file system over the account's download directory, for a
    // package three times as large.
    startServer();
    const QString account = Vellora::LocalFile::getDownloadPath();
    ASSERT_EQ(account, accountDirectory());
    const SmallFileSystem small(account, "1m");  // the home goes after this
    ASSERT_TRUE(small.error().isEmpty()) << small.error().toStdString();

    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    downloader.doDownload(packageUrl(QStringLiteral("pen-2.0.run")), packageUpdate(QStringLiteral("U1")));
    ASSERT_TRUE(waitForSignals(*done));

    const PackageOutcome outcome = outcomeAt(*done, 0);
    EXPECT_EQ(outcome.error, QNetworkReply::UnknownContentError);
    EXPECT_EQ(outcome.errorText, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(accountDirectoryEntries(), QStringList());
    EXPECT_TRUE(recordedFile(QStringLiteral("U1")).isEmpty());
    EXPECT_TRUE(logText().contains(
        logLineStart({QStringLiteral("File operation failed for "), account + QStringLiteral("/pen-2.0.run"),
                      QStringLiteral(": "), QString::fromLocal8Bit(std::strerror(ENOSPC))})))
        << logText().toStdString();
}

TEST_F(LostGround, ALinkGoingDownDuringADownloadAbortsItAndEndsTheRunWith118)
{
    if (!isTestChild()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "network namespaces need root";
        TestNetwork network;
        UpdateServer::Options options;
        options.wrapper = network.inServerNamespace();
        options.bindAddress = QString::fromLatin1(TestNetwork::serverAddress);
        UpdateServer server(scenario(), options);
        QProcessEnvironment child;
        child.insert(QString::fromLatin1(kPackageUrlVariable), server.httpUrl() + QStringLiteral("/packages/slow.run"));
        child.insert(QString::fromLatin1(kLinkVariable), network.clientLink());
        // Qt looks at the namespace's interfaces every 10 s by default; a
        // network manager on the system bus would speak for the host instead.
        child.insert(QStringLiteral("QT_BEARER_POLL_TIMEOUT"), QStringLiteral("200"));
        child.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        const ProgramResult result =
            runCurrentTestInChild(network.inClientNamespace(), child, testDeadlineMs(std::chrono::minutes(3)));
        EXPECT_TRUE(childTestPassed(result));
        return;
    }
    // In the client's network namespace, whose only link leads to the server:
    // once the body flows, that link goes down. Qt's watch of the links
    // reports a link lost only once it has seen it up, and it looks on a
    // thread of its own: the download starts after it has.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QNetworkConfigurationManager links;
    ASSERT_TRUE(QTest::qWaitFor([&links] { return links.isOnline(); }, testDeadlineMs()));
    QT_WARNING_POP
    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    bool linkDown = false;
    QObject::connect(&downloader, &Downloader::downloadProgress, [&](qint64 received, qint64) {
        if (received == 0 || linkDown)
            return;
        linkDown = true;
        const ProgramResult ip = runProgram(QStringLiteral("ip"),
                                            {QStringLiteral("link"), QStringLiteral("set"),
                                             qEnvironmentVariable(kLinkVariable), QStringLiteral("down")},
                                            QProcessEnvironment::systemEnvironment(), QDir::rootPath());
        EXPECT_EQ(ip.exitCode, 0) << ip.standardError.toStdString();
    });
    downloader.doDownload(QUrl(qEnvironmentVariable(kPackageUrlVariable)), packageUpdate(QStringLiteral("U1")));

    EXPECT_EQ(runEventLoop(), kConnectionLost);
    EXPECT_TRUE(linkDown);
    expectAbortedWithConnectionLost(*done);
}

TEST_F(LostGround, OnlyANetworkThatIsNoLongerAccessibleAbortsTheRun)
{
    startServer();
    Downloader downloader;
    const auto done = packageDoneSpy(downloader);
    QSignalSpy progress(&downloader, &Downloader::downloadProgress);
    downloader.doDownload(packageUrl(QStringLiteral("slow.run")), packageUpdate(QStringLiteral("U1")));
    ASSERT_TRUE(waitForSignals(progress));

    bool stillDownloading = false;
    QTimer::singleShot(0, &downloader, [&] {
        downloader.onNetworkAccessibleChanged(kUnknownAccessibility);
        downloader.onNetworkAccessibleChanged(kAccessible);
        stillDownloading = downloader.isDownloading() && done->isEmpty();
        downloader.onNetworkAccessibleChanged(kNotAccessible);
    });
    EXPECT_EQ(runEventLoop(), kConnectionLost);
    EXPECT_TRUE(stillDownloading);
    EXPECT_FALSE(downloader.isDownloading());
    expectAbortedWithConnectionLost(*done);
    EXPECT_EQ(logText().count(QStringLiteral("Connection lost.")), 1);
}

}  // namespace
