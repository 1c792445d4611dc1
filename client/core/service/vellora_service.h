#pragma once

#include "parameters/config.h"
#include "reply/xmlparser.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>

#include <future>

class QNetworkAccessManager;

namespace Vellora {

class Downloader;
class SystemValuesQueue;
struct SystemValues;

// Asks the update server what is new for one product version (single mode)
// or for every registered one (manager mode), vouches for each reply, has it
// read into its configuration, fetches the product icon and signals the end.
// A failure ends the run with its run code.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(QObject* parent = nullptr);
    ~Service() override;

    // Starts, ahead of checkForUpdates, what the first request waits for:
    // its system values and, for an https endpoint, the trust set-up
    // (httpstrust.h), on threads of their own.
    void prepareCheck();
    bool checkForUpdates();

    // -check results (CheckResult in runcodes.h).
    // I/O: reads the settings store.
    int returnCode(Vellora::Config* config = nullptr);
    // I/O: reads the settings store.
    int returnCodeManager();
    int returnCode(int updates, int messages);
    // I/O: reads the settings store.
    QString notificationText(Vellora::Config* config = nullptr);
    // I/O: reads the settings store.
    QString notificationTextManager();

    int status() { return lastStatus; }
    QString statusText() const { return lastStatusText; }

signals:
    void done();
    void doneManager();

public slots:
    void requestReceived(QNetworkReply* reply);
    void onSslError(QNetworkReply* reply, QList<QSslError> errors);

private slots:
    void iconDownloadsEnded();

private:
    // Drops a reply that outgrows the bounds of a reply as an untrusted one.
    void replyGrew(QNetworkReply* reply);
    // Reads a vouched-for reply into its configuration; false when the run ends.
    bool acceptReply(QNetworkReply* reply, Config* config);
    void sendGathered(int index, const Vellora::SystemValues& system);
    void sendRequest(Config* config, const Vellora::SystemValues& system);
    void fetchIcon(const Product& product);
    void completeCheck();

    QNetworkAccessManager* manager = nullptr;
    Downloader* iconDownloader = nullptr;  // a child, made for the first icon
    QMap<QNetworkReply*, Config*> replies;
    SystemValuesQueue* systemValues;
    // The configurations asked about (in single mode the process-wide one),
    // in the order their requests go out, and how many of them have gone.
    QList<Config*> asked;
    int sent = 0;
    int lastStatus = XmlParser::kNoStatus;
    QString lastStatusText;
    std::future<void> trustSetUp;  // from prepareCheck; waited for before a request, or at the end
};

}  // namespace Vellora
