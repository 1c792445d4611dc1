#pragma once

#include "fetch/downloader.h"
#include "testdeadline.h"
#include "reply/update.h"
#include "updateserver.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

// Long enough for a loaded machine; tests wait for events, not for times.
inline const int kDownloadTimeoutMs = testDeadlineMs();

// The downloader's tests share one account, a log file, and a loopback update
// server that serves packages of known content (see scenario() for the
// names), so that each test says only what it does and what it expects.
class DownloadTestbed : public testing::Test
{
protected:
    static constexpr qint64 kPackageSize = 3 * 1024 * 1024 + 123;  // several chunks, not a whole number of them

    void SetUp() override;
    void TearDown() override;

    // The packages the server offers; tests add their own before startServer().
    QJsonObject scenario() const;
    void startServer(const QJsonObject& scenario);
    void startServer() { startServer(scenario()); }

    // "<http>/packages/<name>".
    QUrl packageUrl(const QString& name) const;
    // Starts a named download of readme.txt now and waits for its end: what
    // the downloader still had to deliver for earlier downloads, or to ask
    // the server, comes before it.
    bool finishALaterDownload(Vellora::Downloader& downloader) const;
    // An update of the package's content, with its SHA-1 (or no checksum).
    Vellora::Update packageUpdate(const QString& code, bool withChecksum = true) const;
    QByteArray packageContent() const { return m_content; }
    QString packagePath() const;

    // <TMPDIR>/Vellora/<MD5 of the API key>, worked out here on its own.
    static QString accountDirectory();
    // Everything in the account directory, hidden files included.
    static QStringList accountDirectoryEntries();
    static QString recordedFile(const QString& updateCode);
    QString logText() const;
    // The start of a log line with these items ("LOG: " and each item followed by a blank).
    static QString logLineStart(const QStringList& items);
    static QByteArray fileContent(const QString& path);

    std::unique_ptr<UpdateServer> server;

private:
    QTemporaryDir m_files;
    QByteArray m_content;
};

// What one done(Update, NetworkError, QString) carried.
struct PackageOutcome
{
    QString updateCode;
    QNetworkReply::NetworkError error;
    QString errorText;
};

// Spies on the package signal done(Update, NetworkError, QString).
std::unique_ptr<QSignalSpy> packageDoneSpy(Vellora::Downloader& downloader);
// Spies on the named-download signal done(QByteArray, QString).
std::unique_ptr<QSignalSpy> namedDoneSpy(Vellora::Downloader& downloader);
PackageOutcome outcomeAt(const QSignalSpy& spy, int index);
// Runs the event loop until the spy has seen count signals or the time is up.
bool waitForSignals(const QSignalSpy& spy, int count = 1);
