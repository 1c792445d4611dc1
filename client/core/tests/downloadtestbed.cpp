/*
 * Prepares a clean account, a package of known bytes and a loopback server for each downloader
 * test, and reads back what the download left behind. SetUp() writes the package and resets
 * folders, settings and log; startServer() must follow before packageUrl() is used. Signal spies
 * collect the two kinds of done, and waitForSignals() runs the event loop until they have arrived.
 * The package content is the shared reference: the server sends it from disk, and packageUpdate()
 * takes its checksum from memory.
 */
#include "downloadtestbed.h"

#include "parameters/config.h"
#include "store/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <unistd.h>

namespace {

// SetUp() gives this key to the configuration and accountDirectory() hashes it, so the tests look
// in the folder that the downloader uses.
const QString kApiKey = QStringLiteral("download-test-key");

// Bytes that repeat nowhere a chunk boundary could hide a misplaced chunk.
QByteArray makeContent(qint64 size)
{
    QByteArray content(static_cast<int>(size), Qt::Uninitialized);
    // A fixed start value gives the same bytes in each run. The unsigned arithmetic below wraps at
    // 32 bits, which is well defined.
    quint32 state = 12345;
    for (char& byte : content) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<char>(state >> 24);
    }
    return content;
}

// The path is inserted last, so it replaces a "path" that the given behaviour might hold.
QJsonObject fromFile(const QString& path, const QJsonObject& behaviour = QJsonObject())
{
    QJsonObject package = behaviour;
    package.insert(QStringLiteral("path"), path);
    return package;
}

QJsonObject withContent(const char* text)
{
    return QJsonObject{{QStringLiteral("content"), QString::fromUtf8(text)}};
}

}  // namespace

void DownloadTestbed::SetUp()
{
    // The spies store signal arguments as QVariant, and outcomeAt() reads them back by type, so
    // both types must be registered before a signal is recorded.
    qRegisterMetaType<Vellora::Update>();
    qRegisterMetaType<QNetworkReply::NetworkError>();
    ASSERT_TRUE(m_files.isValid());
    m_content = makeContent(kPackageSize);
    QFile package(packagePath());
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    ASSERT_EQ(package.write(m_content), m_content.size());
    package.close();

    // The temporary directory is the process's: what an earlier test left
    // in the product folders (or made of them) goes.
    const QString productFolder = QFileInfo(accountDirectory()).path();
    // Both places a package can land in are cleared: the shared product folder and the one with
    // the user id at its end, as in "Vellora-1000".
    for (const QString& folder : {productFolder, productFolder + QLatin1Char('-') + QString::number(::geteuid())}) {
        // A link is removed as a file. Removing it recursively would go through to the directory
        // it points to.
        if (QFileInfo(folder).isSymLink())
            ASSERT_TRUE(QFile::remove(folder));
        else
            ASSERT_TRUE(QDir(folder).removeRecursively());
    }
    // Tests reuse codes such as U1, so a record from an earlier test could otherwise turn a
    // download into a reuse.
    Vellora::Settings().clear();
    Vellora::Config::Instance()->setKey(kApiKey);
    Vellora::Config::Instance()->setLogging(m_files.filePath(QStringLiteral("run.log")));
}

void DownloadTestbed::TearDown()
{
    // Logging stops while the directory of run.log still exists.
    Vellora::Config::Instance()->setLogging(QString());
    // The server is declared before m_files and would otherwise be destroyed after the directory
    // it serves from.
    server.reset();
}

QJsonObject DownloadTestbed::scenario() const
{
    const QString file = packagePath();
    // slow.run takes 48 chunks of 65536 bytes and one of 123, so 49 steps of 0.1 seconds give the
    // five seconds.
    const QJsonObject packages{
        {QStringLiteral("pen-2.0.run"), fromFile(file)},
        {QStringLiteral("tampered.run"),
         fromFile(file, {{QStringLiteral("faults"), QJsonArray{QStringLiteral("tampered-body")}}})},
        {QStringLiteral("gone.run"), fromFile(file, {{QStringLiteral("httpStatus"), 404}})},
        {QStringLiteral("moved.run"),
         fromFile(file, {{QStringLiteral("redirect"), QStringLiteral("{base}/packages/pen-2.0.run")}})},
        {QStringLiteral("dropped.run"), fromFile(file, {{QStringLiteral("dropAfterBytes"), 100000}})},
        // Qt re-sends a request whose connection was reset before any answer;
        // it has been seen to take the cut body of the re-sent one as complete.
        {QStringLiteral("dropped-after-a-reset.run"),
         fromFile(file, {{QStringLiteral("resetFirstRequests"), 1}, {QStringLiteral("dropAfterBytes"), 100000}})},
        // About five seconds: long enough to act while it runs.
        {QStringLiteral("slow.run"),
         fromFile(file, {{QStringLiteral("slow"), QJsonObject{{QStringLiteral("chunkBytes"), 65536},
                                                              {QStringLiteral("intervalSeconds"), 0.1}}}})},
        {QStringLiteral("readme.txt"), withContent("first line\nsecond line\n")},
        {QStringLiteral("no-line-feed.txt"), withContent("no line feed")},
        {QStringLiteral("empty.txt"), withContent("")},
    };
    return QJsonObject{{QStringLiteral("packages"), packages}};
}

// A second call replaces the server, and URLs made before it may no longer fit.
void DownloadTestbed::startServer(const QJsonObject& scenario)
{
    server = std::make_unique<UpdateServer>(scenario);
}

QUrl DownloadTestbed::packageUrl(const QString& name) const
{
    return QUrl(server->httpUrl() + QStringLiteral("/packages/") + name);
}

Vellora::Update DownloadTestbed::packageUpdate(const QString& code, bool withChecksum) const
{
    Vellora::Update update;
    update.setCode(code);
    if (withChecksum) {
        // Matches packages served from the package file; the text entries need withChecksum set to
        // false.
        update.setChecksum(QString::fromLatin1(QCryptographicHash::hash(m_content, QCryptographicHash::Sha1).toHex()));
        update.setChecksumAlg(QStringLiteral("sha1"));
    }
    return update;
}

QString DownloadTestbed::packagePath() const
{
    return m_files.filePath(QStringLiteral("package.bin"));
}

QString DownloadTestbed::accountDirectory()
{
    const QByteArray hashedKey = QCryptographicHash::hash(kApiKey.toUtf8(), QCryptographicHash::Md5).toHex();
    // cleanPath() drops a slash at the end of TMPDIR, which would otherwise be doubled and break
    // exact comparisons of paths.
    return QDir::cleanPath(qEnvironmentVariable("TMPDIR")) + QStringLiteral("/Vellora/")
           + QString::fromLatin1(hashedKey);
}

QStringList DownloadTestbed::accountDirectoryEntries()
{
    // A directory that was not created gives an empty list too.
    return QDir(accountDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString DownloadTestbed::recordedFile(const QString& updateCode)
{
    return Vellora::Settings().getCachedFile(updateCode);
}

QString DownloadTestbed::logText() const
{
    return QString::fromUtf8(fileContent(m_files.filePath(QStringLiteral("run.log"))));
}

QString DownloadTestbed::logLineStart(const QStringList& items)
{
    QString line = QStringLiteral("LOG: ");
    for (const QString& item : items)
        line += item + QLatin1Char(' ');
    return line;
}

QByteArray DownloadTestbed::fileContent(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<QSignalSpy> packageDoneSpy(Vellora::Downloader& downloader)
{
    // done has two overloads, so the signal must be picked by its argument types.
    return std::make_unique<QSignalSpy>(
        &downloader,
        qOverload<const Vellora::Update&, QNetworkReply::NetworkError, const QString&>(&Vellora::Downloader::done));
}

bool DownloadTestbed::finishALaterDownload(Vellora::Downloader& downloader) const
{
    const auto done = namedDoneSpy(downloader);
    const QString name = QStringLiteral("the later download");
    downloader.doDownload(packageUrl(QStringLiteral("readme.txt")), name);
    // False on a timeout, on more than one named done, or when the name, the second argument,
    // belongs to another download.
    return waitForSignals(*done) && done->count() == 1 && done->at(0).at(1).toString() == name;
}

std::unique_ptr<QSignalSpy> namedDoneSpy(Vellora::Downloader& downloader)
{
    return std::make_unique<QSignalSpy>(&downloader,
                                        qOverload<const QByteArray&, const QString&>(&Vellora::Downloader::done));
}

PackageOutcome outcomeAt(const QSignalSpy& spy, int index)
{
    const QList<QVariant>& arguments = spy.at(index);
    return {arguments.at(0).value<Vellora::Update>().getCode(), arguments.at(1).value<QNetworkReply::NetworkError>(),
            arguments.at(2).toString()};
}

bool waitForSignals(const QSignalSpy& spy, int count)
{
    // Stops at count or more, so a caller that needs exactly one signal has to check the count
    // itself.
    return QTest::qWaitFor([&] { return spy.count() >= count; }, kDownloadTimeoutMs);
}
