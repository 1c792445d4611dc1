/*
 * Fetches packages to disk and named files into memory through one QNetworkAccessManager. A
 * package runs from doDownload through packageDataArrived and saveChunk, which write it piece by
 * piece, to downloadFinished, which saves the rest, checks it and emits done. A named file stays
 * in its reply until downloadFileFinished hands over the whole body. Both finished slots run for
 * each reply, and each one ignores replies missing from its own table, downloads or files.
 */
#include "downloader.h"

#include "checkedconnect.h"
#include "localfile.h"
#include "logging.h"
#include "logredaction.h"
#include "packagefile.h"
#include "runcodes.h"
#include "security.h"
#include "settings.h"
#include "sslerrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkConfigurationManager>
#include <QNetworkRequest>

namespace Vellora {

namespace {

constexpr qint64 kChunkSize = 1024 * 1024;
// What a package reply may hold before we take it: while a chunk is forced to
// disk the network waits, instead of the body piling up in memory.
constexpr qint64 kReplyBufferSize = 4 * kChunkSize;

// The user name and password of a link, decoded once more, as literal text.
QUrl withUserInfoDecodedAgain(QUrl url)
{
    if (url.userInfo().isEmpty())
        return url;
    // FullyDecoded has removed one layer of percent-encoding and this removes a second: a user
    // name written a%2520b in the link arrives here as a%20b and leaves as "a b". DecodedMode then
    // stores the result literally, so a percent sign left in it is not read as an escape.
    auto decodedAgain = [](const QString& part) {
        return QUrl::fromEncoded(part.toLatin1(), QUrl::TolerantMode).toString();
    };
    url.setUserName(decodedAgain(url.userName(QUrl::FullyDecoded)), QUrl::DecodedMode);
    if (!url.password(QUrl::FullyDecoded).isEmpty())
        url.setPassword(decodedAgain(url.password(QUrl::FullyDecoded)), QUrl::DecodedMode);
    return url;
}

// Replies without an HTTP status (other schemes) pass; HTTP ones only with 2xx.
bool hasSuccessStatus(const QNetworkReply* reply, int* status)
{
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    *status = code.toInt();
    // A 204 passes and a 404 does not. A redirect such as 302 fails as well, since Qt 5 does not
    // follow redirects unless told to.
    return !code.isValid() || (*status >= 200 && *status <= 299);
}

QString errorForLog(const QNetworkReply* reply)
{
    return errorTextForLog(reply->errorString(), reply->url(), urlForLog(reply->url()));
}

}  // namespace

Downloader::Downloader()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    manager.setConfiguration(QNetworkConfigurationManager().defaultConfiguration());
    QT_WARNING_POP
    checkConnected(connect(&manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(downloadFinished(QNetworkReply*))),
                   "Downloader finished");
    // Slots run in the order they were connected, so downloadFinished sees a reply before
    // downloadFileFinished does. Neither may delete it outright, because the other slot and the
    // manager still use the pointer.
    checkConnected(connect(&manager, SIGNAL(finished(QNetworkReply*)), this,
                           SLOT(downloadFileFinished(QNetworkReply*))),
                   "Downloader file finished");
    checkConnected(connect(&manager, SIGNAL(sslErrors(QNetworkReply*,QList<QSslError>)), this,
                           SLOT(onSslError(QNetworkReply*,QList<QSslError>))),
                   "Downloader sslErrors");
    checkConnected(connect(&manager, SIGNAL(networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)),
                           this, SLOT(onNetworkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility))),
                   "Downloader networkAccessibleChanged");
}

Downloader::~Downloader() = default;

// True means the recorded file can be used without a download. An empty record or a vanished file
// gives false, and an update without a checksum is accepted on the file's existence alone.
bool Downloader::reuseCachedFile(const Update& update)
{
    const QString cached = Settings().getCachedFile(update.getCode());
    if (cached.isEmpty() || !QFile::exists(cached))
        return false;
    if (!update.getChecksum().isEmpty()
        && !Security::validateChecksum(cached, update.getChecksum(), update.getChecksumAlg()))
        QFile::remove(cached);
    return QFile::exists(cached);
}

QNetworkReply* Downloader::doDownload(const QUrl& url, const Update& update)
{
    if (reuseCachedFile(update)) {
        // done is emitted before this call returns, so a caller has to be connected beforehand and
        // must expect a null reply.
        emit done(update, QNetworkReply::NoError, QString());
        return nullptr;
    }
    QNetworkReply* reply = manager.get(QNetworkRequest(withUserInfoDecodedAgain(url)));
    reply->setReadBufferSize(kReplyBufferSize);
    checkConnected(connect(reply, SIGNAL(downloadProgress(qint64,qint64)), this,
                           SIGNAL(downloadProgress(qint64,qint64))),
                   "Downloader progress");
    checkConnected(connect(reply, SIGNAL(readyRead()), this, SLOT(packageDataArrived())), "Downloader readyRead");
    // The entry is what marks the reply as a package; packageDataArrived and downloadFinished
    // ignore replies that have none. It is made before control returns to the event loop, which
    // delivers the reply's signals.
    PackageDownload& download = downloads[reply];
    download.update = update;
    download.target = LocalFile::getDownloadLocation(url.toString(QUrl::FullyEncoded));
    return reply;
}

void Downloader::doDownload(const QUrl& url, const QString& name)
{
    files.insert(manager.get(QNetworkRequest(url)), name);
}

void Downloader::cancel()
{
    // abort() emits finished at once, and downloadFinished then erases the entry from downloads.
    // Looping over the map itself would break its iterator, so the replies are copied out first.
    // Named files are not in this map and keep running.
    QList<QNetworkReply*> running;
    for (const auto& entry : downloads)
        running << entry.first;
    for (QNetworkReply* reply : running)
        reply->abort();
}

bool Downloader::isDownloading()
{
    return !downloads.empty();
}

void Downloader::packageDataArrived()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const auto entry = downloads.find(reply);
    if (entry == downloads.end())
        return;
    saveChunk(entry->second, reply);
}

// Takes what the reply holds now; false once the body cannot be kept.
bool Downloader::saveChunk(PackageDownload& download, QNetworkReply* reply)
{
    // The body is not kept once it cannot be: the download fails when it ends.
    auto fail = [&](const char* logPrefix, const char* logMiddle, const QString& failure) {
        download.failure = failure;
        Logging() << logPrefix << download.target << logMiddle << failure;
        // Dropping the bytes keeps the reply going: its read buffer is limited, and a full one
        // would stop the transfer before it could finish.
        reply->readAll();
        return false;
    };
    int status = 0;
    if (!download.failure.isEmpty() || !hasSuccessStatus(reply, &status)) {
        reply->readAll();
        return false;
    }
    // The file is opened with the first data, or from saveToDisk when the body is empty. Error
    // replies return above, so they do not create one.
    if (!download.file) {
        QString reason;
        if (!LocalFile::isDownloadPathPrivate(&reason))
            return fail("Could not open ", " for writing: ", QStringLiteral("Unsafe download directory ") + reason);
        download.file = std::make_unique<PackageFile>(download.target);
        if (!download.file->open())
            return fail("Could not open ", " for writing: ", download.file->errorString());
    }
    // Empties the reply in pieces of at most kChunkSize: 2.5 MiB waiting becomes writes of 1, 1
    // and 0.5 MiB.
    while (reply->bytesAvailable() > 0) {
        if (!download.file->write(reply->read(kChunkSize))) {
            const QString error = download.file->errorString();
            download.file->discard();
            return fail("File operation failed for ", ": ", error);
        }
    }
    return true;
}

bool Downloader::saveToDisk(PackageDownload& download, QNetworkReply* reply)
{
    // Picks up bytes that arrived after the last readyRead, and reports a failure kept from an
    // earlier chunk.
    if (!saveChunk(download, reply))
        return false;
    if (!download.file->commit()) {
        download.failure = download.file->errorString();
        Logging() << "File operation failed for " << download.target << ": " << download.failure;
        return false;
    }
    Settings().setCachedFile(download.update.getCode(), download.target);
    return true;
}

void Downloader::downloadFinished(QNetworkReply* reply)
{
    const auto entry = downloads.find(reply);
    if (entry == downloads.end())
        return;
    // The entry leaves the map before done is emitted, so isDownloading and the empty check below
    // no longer count this reply.
    PackageDownload download = std::move(entry->second);
    downloads.erase(entry);

    QNetworkReply::NetworkError error = reply->error();
    QString errorText = reply->errorString();
    int status = 0;
    if (error != QNetworkReply::NoError) {
        Logging() << "Download of " << urlForLog(reply->url()) << " failed: " << errorForLog(reply);
        errorText = errorForLog(reply);
    } else if (!hasSuccessStatus(reply, &status)) {
        // Qt saw no error here, so a code is supplied; otherwise done would report success.
        error = QNetworkReply::UnknownContentError;
        errorText = QStringLiteral("The server replied with HTTP status %1").arg(status);
        Logging() << "Download of " << urlForLog(reply->url()) << " failed: " << errorText;
    } else if (!saveToDisk(download, reply)) {
        error = QNetworkReply::UnknownContentError;
        errorText = download.failure;
    } else if (!download.update.getChecksum().isEmpty()
               && !Security::validateChecksum(download.target, download.update.getChecksum(),
                                              download.update.getChecksumAlg())) {
        errorText = tr("Invalid checksum. Try again later, or check your internet connection.");
        QFile::remove(download.target);
        error = QNetworkReply::UnknownContentError;
    }
    if (error != QNetworkReply::NoError && download.file)
        download.file->discard();

    // With several packages running, done waits for the last to end and carries that one's update
    // and result.
    if (downloads.empty())
        emit done(download.update, error, errorText);
    reply->deleteLater();
}

void Downloader::downloadFileFinished(QNetworkReply* reply)
{
    if (!files.contains(reply))
        return;
    // A failed named file is only logged, without a done signal. The log drops everything from the
    // question mark on, so icon.png?id=7 appears as icon.png.
    const QString name = files.take(reply);
    if (reply->error() != QNetworkReply::NoError)
        Logging() << name.section(QLatin1Char('?'), 0, 0) << " failed: " << errorForLog(reply);
    else
        emit done(reply->readAll(), name);
    reply->deleteLater();
}

void Downloader::onSslError(QNetworkReply* reply, QList<QSslError> errors)
{
    logSslErrors(reply, errors);
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void Downloader::onNetworkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility status)
{
    if (status != QNetworkAccessManager::NotAccessible)
        return;
    Logging() << "Connection lost. Download aborted.";
    // Running packages are aborted first, so their downloadFinished handling is over before the
    // event loop is told to exit.
    cancel();
    QCoreApplication::exit(RunCode::kConnectionFailed);
}

}  // namespace Vellora

// Compiled here, where the reachability type may be named.
#include "moc_downloader.cpp"
QT_WARNING_POP
