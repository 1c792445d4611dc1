/*
 * Fetches packages to disk and named files into memory, with limits on size and on silence from
 * the server. Packages and resources share startPackage: packageDataArrived counts and stores the
 * data, and downloadFinished judges the result, records a good file in Settings and emits done.
 * Named files stay in their reply until downloadFileFinished. Both finished slots see each reply
 * and pick theirs by looking in downloads or files. When this class aborts a reply it first notes
 * the reason in the entry, because Qt's error code alone does not tell a timeout from a cancel.
 */
#include "fetch/downloader.h"

#include "reply/downloadsize.h"
#include "service/httpstrust.h"
#include "fetch/localfile.h"
#include "run/logging.h"
#include "run/logredaction.h"
#include "fetch/packagefile.h"
#include "fetch/runnablepackage.h"
#include "run/runcodes.h"
#include "fetch/security.h"
#include "store/settings.h"
#include "service/sslerrors.h"

#include <QCoreApplication>
#include <QNetworkConfigurationManager>
#include <QNetworkRequest>

namespace Vellora {

namespace {

constexpr qint64 kChunkSize = 1024 * 1024;
// What a package reply may hold before we take it: while a chunk is forced to
// disk the network waits, instead of the body piling up in memory.
constexpr qint64 kReplyBufferSize = 4 * kChunkSize;
// Far above any icon, image or page the client fetches by name.
constexpr qint64 kMaxResourceBytes = 16 * kChunkSize;

// A server that stops sending would otherwise hold a download open for ever.
// Tests shorten the wait with VECLIENT_TEST_STALL_MS (test-only, read once).
int stallTimeoutMs()
{
    // The static is set on the first call, so later changes to the variable have no effect. Unset,
    // zero, negative or non-numeric values all give 60000 ms.
    static const int timeout = [] {
        bool isSet = false;
        const int testTimeout = qEnvironmentVariableIntValue("VECLIENT_TEST_STALL_MS", &isSet);
        return isSet && testTimeout > 0 ? testTimeout : 60000;
    }();
    return timeout;
}

// Used for resources and named files. QNetworkAccessManager would also open other schemes, such as
// file or data, so those are turned away here, as is a relative link, whose scheme is empty.
bool isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString unfetchableText(const QUrl& url)
{
    return QStringLiteral("Links of the scheme \"%1\" are not fetched").arg(url.scheme());
}

// Qt ends a transfer that stalls as if it had been canceled.
QString stallFailure(const QNetworkReply* reply, bool canceled)
{
    // A transfer timeout and abort() give the same error code, so the caller has to say whether it
    // canceled. The default 60000 ms reads as 60 seconds in the message, and 1500 ms as 1.5.
    if (reply->error() != QNetworkReply::OperationCanceledError || canceled)
        return QString();
    return QStringLiteral("Nothing received for %1 seconds").arg(stallTimeoutMs() / 1000.0);
}

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("The body is larger than %1 bytes").arg(maxBytes);
}

void logPackageFailure(const QUrl& url, const QString& why)
{
    Logging() << "Download of " << urlForLog(url) << " failed: " << why;
}

// Cache file names carry the query of their URL; the log does not.
void logNamedFailure(const QString& name, const QString& why)
{
    Logging() << name.section(QLatin1Char('?'), 0, 0) << " failed: " << why;
}

// The user name and password of a link, decoded once more, as literal text.
QUrl withUserInfoDecodedAgain(QUrl url)
{
    if (url.userInfo().isEmpty())
        return url;
    // Removes a second layer of percent-encoding after FullyDecoded took off the first: p%2520q in
    // the link becomes p%20q, then "p q". DecodedMode below stores that as plain text, so
    // remaining percent signs are not taken for escapes.
    auto decodedAgain = [](const QString& part) {
        return QUrl::fromEncoded(part.toLatin1(), QUrl::TolerantMode).toString();
    };
    url.setUserName(decodedAgain(url.userName(QUrl::FullyDecoded)), QUrl::DecodedMode);
    if (!url.password(QUrl::FullyDecoded).isEmpty())
        url.setPassword(decodedAgain(url.password(QUrl::FullyDecoded)), QUrl::DecodedMode);
    return url;
}

// Qt 5 may end a reply whose connection dropped part-way through the body as
// complete, without an error, after it re-sent the request: the length the
// headers announced tells. Qt removes that header from a body it decompressed.
QString shortBodyFailure(const QNetworkReply* reply, qint64 received)
{
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // Without a usable length, as with a chunked body, nothing can be compared and the body
    // passes. With 1000 bytes announced and 400 received, the result names both numbers; a body
    // longer than announced is reported too.
    if (!known || received == announced)
        return QString();
    return QStringLiteral("The connection closed after %1 of %2 bytes").arg(received).arg(announced);
}

// Replies without an HTTP status (other schemes) pass; HTTP ones only with 2xx.
bool hasSuccessStatus(const QNetworkReply* reply, int* status)
{
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    *status = code.toInt();
    // 200 to 299 pass, so a 304 or a redirect that was not followed counts as a failure even when
    // Qt reports no error.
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
    connect(&manager, &QNetworkAccessManager::networkAccessibleChanged, this, &Downloader::onNetworkAccessibleChanged);
    QT_WARNING_POP
    connect(&manager, &QNetworkAccessManager::finished, this, &Downloader::downloadFinished);
    // This slot runs after downloadFinished for the same reply, which is why both release it with
    // deleteLater: a direct delete would leave the second slot and the manager with a dangling
    // pointer.
    connect(&manager, &QNetworkAccessManager::finished, this, &Downloader::downloadFileFinished);
    connect(&manager, &QNetworkAccessManager::sslErrors, this, &Downloader::onSslError);
}

Downloader::~Downloader() = default;

// A recorded file is reused only while it may still be run (see
// runnablepackage.h) and matches the checksum; anything else is downloaded
// again.
bool Downloader::reuseCachedFile(const Update& update)
{
    const QString cached = Settings().getCachedFile(update.getCode());
    const std::unique_ptr<QFile> opened = cached.isEmpty() ? nullptr : openRunnablePackage(cached);
    if (!opened)
        return false;
    // The checksum is computed from the file already opened, not by opening the path again, so the
    // check covers the very file that passed openRunnablePackage. A mismatch discards the package,
    // and the caller downloads it anew.
    if (update.getChecksum().isEmpty()
        || Security::validateChecksum(*opened, update.getChecksum(), update.getChecksumAlg()))
        return true;
    discardPackage(cached, update.getCode());
    return false;
}

QNetworkReply* Downloader::get(const QUrl& url)
{
    prepareTrustFor(url);
    QNetworkRequest request(url);
    // The timeout limits the time without any bytes moving, not the whole transfer, so a slow but
    // steady download may take longer than this.
    request.setTransferTimeout(stallTimeoutMs());
    return manager.get(request);
}

QNetworkReply* Downloader::doDownload(const QUrl& url, const Update& update)
{
    // The bound comes from the size the update states; an empty optional means no limit is
    // enforced.
    return startPackage(url, update, packageSizeBound(update.getFileSize()));
}

QNetworkReply* Downloader::doDownloadResource(const QUrl& url, const Update& update)
{
    if (!isFetchable(url)) {
        failUnfetchable(url, update);
        return nullptr;
    }
    return startPackage(url, update, kMaxResourceBytes);
}

void Downloader::failUnfetchable(const QUrl& url, const Update& update)
{
    logPackageFailure(url, unfetchableText(url));
    // Follows the rule of downloadFinished: while a package is still running, done is left to that
    // one. Otherwise it is emitted before doDownloadResource returns null.
    if (downloads.empty())
        emit done(update, QNetworkReply::ProtocolUnknownError, unfetchableText(url));
}

QNetworkReply* Downloader::startPackage(const QUrl& url, const Update& update, std::optional<qint64> maxBytes)
{
    if (reuseCachedFile(update)) {
        // The answer comes during this call, so done has to be connected before a download is
        // started, and callers must handle a null reply.
        emit done(update, QNetworkReply::NoError, QString());
        return nullptr;
    }
    QNetworkReply* reply = get(withUserInfoDecodedAgain(url));
    reply->setReadBufferSize(kReplyBufferSize);
    connect(reply, &QNetworkReply::downloadProgress, this, &Downloader::downloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &Downloader::packageDataArrived);
    PackageDownload& download = downloads[reply];
    download.update = update;
    download.target = LocalFile::getDownloadLocation(url.toString(QUrl::FullyEncoded));
    download.maxBytes = maxBytes;
    // Left null when the update has no checksum, and downloadFinished then skips the comparison.
    if (!update.getChecksum().isEmpty())
        download.checksum = std::make_unique<ChecksumCheck>(update.getChecksum(), update.getChecksumAlg());
    return reply;
}

void Downloader::doDownload(const QUrl& url, const QString& name)
{
    if (!isFetchable(url)) {
        // A refused link is only logged; no done follows for this name.
        logNamedFailure(name, unfetchableText(url));
        return;
    }
    QNetworkReply* reply = get(url);
    connect(reply, &QNetworkReply::readyRead, this, &Downloader::namedDataArrived);
    files.insert(reply, {name, QString()});
}

void Downloader::cancel()
{
    QList<QNetworkReply*> running;
    for (auto& entry : downloads) {
        // Set before the abort, since downloadFinished runs inside abort() and would otherwise
        // take the cancel for a stalled server. The replies are collected first because that same
        // slot erases entries from the map being walked here.
        entry.second.canceled = true;
        running << entry.first;
    }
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
    PackageDownload& download = entry->second;
    // saveChunk leaves the reply empty whether it succeeds or fails, so what is available now is
    // all new and is counted once.
    download.received += reply->bytesAvailable();
    // The limit itself is allowed: a resource of exactly 16777216 bytes passes, and one more byte
    // ends it.
    if (!download.maxBytes || download.received <= *download.maxBytes) {
        saveChunk(download, reply);
        return;
    }
    // The reason must be in the entry before abort(), which runs downloadFinished at once. That
    // call erases the entry, so download is a dangling reference afterwards and may not be
    // touched.
    download.failure = tooLargeText(*download.maxBytes);
    logPackageFailure(reply->url(), download.failure);
    reply->abort();  // ends in downloadFinished, which drops the download
}

void Downloader::namedDataArrived()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // Nothing is read from a named reply before it ends, so bytesAvailable is the whole body so
    // far and no counter is needed.
    if (!files.contains(reply) || reply->bytesAvailable() <= kMaxResourceBytes)
        return;
    files[reply].failure = tooLargeText(kMaxResourceBytes);
    reply->abort();  // ends in downloadFileFinished
}

// Takes what the reply holds now; false once the body cannot be kept.
bool Downloader::saveChunk(PackageDownload& download, QNetworkReply* reply)
{
    // The body is not kept once it cannot be: the download fails when it ends.
    auto fail = [&](const char* logPrefix, const char* logMiddle, const QString& failure) {
        download.failure = failure;
        Logging() << logPrefix << download.target << logMiddle << failure;
        // Unread bytes would fill the limited read buffer and stall the transfer, so they are
        // thrown away until the reply ends.
        reply->readAll();
        return false;
    };
    int status = 0;
    if (!download.failure.isEmpty() || !hasSuccessStatus(reply, &status)) {
        reply->readAll();
        return false;
    }
    // Opened on the first good data, or from saveToDisk for an empty body, so an HTTP error page
    // creates no file.
    if (!download.file) {
        QString reason;
        if (!LocalFile::isDownloadPathPrivate(&reason))
            return fail("Could not open ", " for writing: ", QStringLiteral("Unsafe download directory ") + reason);
        download.file = std::make_unique<PackageFile>(download.target);
        if (!download.file->open())
            return fail("Could not open ", " for writing: ", download.file->errorString());
    }
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(kChunkSize);
        if (!download.file->write(chunk)) {
            const QString error = download.file->errorString();
            download.file->discard();
            return fail("File operation failed for ", ": ", error);
        }
        // Hashing each chunk as it is written spares reading the finished file again. The order of
        // the chunks matters, and only bytes that were written count.
        if (download.checksum)
            download.checksum->add(chunk);
    }
    return true;
}

bool Downloader::saveToDisk(PackageDownload& download, QNetworkReply* reply)
{
    // Fetches the bytes left since the last readyRead; both the file and the checksum are
    // incomplete until this has run.
    if (!saveChunk(download, reply))
        return false;
    if (!download.file->commit()) {
        download.failure = download.file->errorString();
        Logging() << "File operation failed for " << download.target << ": " << download.failure;
        return false;
    }
    return true;
}

void Downloader::downloadFinished(QNetworkReply* reply)
{
    const auto entry = downloads.find(reply);
    if (entry == downloads.end())
        return;
    PackageDownload download = std::move(entry->second);
    downloads.erase(entry);
    // An earlier failure is kept: a body that grew too large also ends as a canceled operation and
    // would otherwise be reported as a stall.
    if (download.failure.isEmpty()) {
        download.failure = stallFailure(reply, download.canceled);
        if (!download.failure.isEmpty())
            logPackageFailure(reply->url(), download.failure);
    }

    QNetworkReply::NetworkError error = reply->error();
    QString errorText = reply->errorString();
    int status = 0;
    // Worked out before saveToDisk, which empties the reply. With 900 bytes counted and 100 still
    // waiting, the total is 1000.
    const QString shortBody = shortBodyFailure(reply, download.received + reply->bytesAvailable());
    // The order of these cases matters: a noted failure explains the abort better than Qt's code,
    // and a short body has to be caught before saveToDisk commits it under its final name.
    if (!download.failure.isEmpty()) {  // ended early, and logged
        error = QNetworkReply::UnknownContentError;
        errorText = download.failure;
    } else if (error != QNetworkReply::NoError) {
        logPackageFailure(reply->url(), errorForLog(reply));
        errorText = errorForLog(reply);
    } else if (!hasSuccessStatus(reply, &status)) {
        error = QNetworkReply::UnknownContentError;
        errorText = QStringLiteral("The server replied with HTTP status %1").arg(status);
        logPackageFailure(reply->url(), errorText);
    } else if (!shortBody.isEmpty()) {
        error = QNetworkReply::RemoteHostClosedError;
        errorText = shortBody;
        logPackageFailure(reply->url(), errorText);
    } else if (!saveToDisk(download, reply)) {
        error = QNetworkReply::UnknownContentError;
        errorText = download.failure;
    } else if (download.checksum && !download.checksum->matches()) {
        errorText = tr("Invalid checksum. Try again later, or check your internet connection.");
        discardPackage(download.target, download.update.getCode());
        error = QNetworkReply::UnknownContentError;
    } else {
        // The path is recorded only here, after the length, the commit and any checksum have
        // passed, so a failed download leaves no new record.
        Settings().setCachedFile(download.update.getCode(), download.target);
    }
    if (error != QNetworkReply::NoError && download.file)
        download.file->discard();

    // Only the last package to end is reported, with its own update and error.
    if (downloads.empty())
        emit done(download.update, error, errorText);
    reply->deleteLater();
}

void Downloader::downloadFileFinished(QNetworkReply* reply)
{
    if (!files.contains(reply))
        return;
    NamedDownload download = files.take(reply);
    // cancel() does not touch named files, and namedDataArrived notes its reason before aborting,
    // so a canceled operation without one is a timeout.
    if (download.failure.isEmpty())
        download.failure = stallFailure(reply, false);
    if (!download.failure.isEmpty())
        logNamedFailure(download.name, download.failure);
    else if (reply->error() != QNetworkReply::NoError)
        logNamedFailure(download.name, errorForLog(reply));
    else
        finishNamed(reply, download.name);
    reply->deleteLater();
}

void Downloader::finishNamed(QNetworkReply* reply, const QString& name)
{
    const QByteArray body = reply->readAll();
    // The body has been read out by now, so its own size is compared with the announced length. A
    // short one is logged and not passed on.
    const QString shortBody = shortBodyFailure(reply, body.size());
    if (shortBody.isEmpty())
        emit done(body, name);
    else
        logNamedFailure(name, shortBody);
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
    // Aborting comes before the exit request, so downloadFinished has handled the running packages
    // while this slot still runs.
    cancel();
    QCoreApplication::exit(RunCode::kConnectionFailed);
}

}  // namespace Vellora

// Compiled here, where the reachability type may be named.
#include "moc_downloader.cpp"
QT_WARNING_POP
