#pragma once

#include "reply/update.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

namespace Vellora {

class ChecksumCheck;
class PackageFile;

// Fetches update packages into the account's download directory (reusing one
// fetched before) and named resources into memory. One object serves one kind.
class Downloader : public QObject
{
    Q_OBJECT

public:
    Downloader();
    ~Downloader() override;

    // Starts a package download; null when a cached file is used, which is
    // reported through done() before the call returns. A body more than
    // twice what the update's size text allows fails the download.
    QNetworkReply* doDownload(const QUrl& url, const Vellora::Update& update);
    // The same for a small resource kept like a package (the product icon):
    // bounded like a named download; a link other than http or https fails
    // at once (null, done() before the call returns).
    QNetworkReply* doDownloadResource(const QUrl& url, const Vellora::Update& update);
    // Starts a named download: http and https only, of a bounded size.
    void doDownload(const QUrl& url, const QString& name);
    // Aborts every package download; named downloads go on.
    void cancel();
    bool isDownloading();

signals:
    // The last package download under way has ended.
    void done(const Vellora::Update& aUpdate, QNetworkReply::NetworkError aError, const QString& aErrorString);
    void done(const QByteArray& array, const QString& fileName);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void downloadFinished(QNetworkReply* reply);
    void downloadFileFinished(QNetworkReply* reply);
    void onSslError(QNetworkReply* reply, QList<QSslError> errors);
    // Qt marks network reachability as old, but it is how a lost link shows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    void onNetworkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility status);
#pragma GCC diagnostic pop

private slots:
    void packageDataArrived();
    void namedDataArrived();

private:
    // A package's body, written as it arrives.
    struct PackageDownload
    {
        Update update;
        QString target;
        std::optional<qint64> maxBytes;
        qint64 received = 0;
        std::unique_ptr<PackageFile> file;        // opened with the first byte of a 2xx body
        std::unique_ptr<ChecksumCheck> checksum;  // of the bytes written, when the update names one
        QString failure;                          // why the body could not be kept
        bool canceled = false;                    // by cancel(), not by the stall bound
    };
    // A named body, kept by the reply until it ends.
    struct NamedDownload
    {
        QString name;
        QString failure;  // why it was ended early
    };

    QNetworkReply* get(const QUrl& url);
    QNetworkReply* startPackage(const QUrl& url, const Update& update, std::optional<qint64> maxBytes);
    void failUnfetchable(const QUrl& url, const Update& update);
    bool reuseCachedFile(const Update& update);
    bool saveChunk(PackageDownload& download, QNetworkReply* reply);
    bool saveToDisk(PackageDownload& download, QNetworkReply* reply);
    void finishNamed(QNetworkReply* reply, const QString& name);

    QNetworkAccessManager manager;
    std::map<QNetworkReply*, PackageDownload> downloads;
    QMap<QNetworkReply*, NamedDownload> files;
};

}  // namespace Vellora
