#include "service/vellora_service.h"

#include "parameters/clientinfo.h"
#include "fetch/downloader.h"
#include "parameters/endpoint.h"
#include "service/httpstrust.h"
#include "service/limittimer.h"
#include "run/logging.h"
#include "run/logredaction.h"
#include "run/nultext.h"
#include "service/osdetection.h"
#include "service/requestquery.h"
#include "run/runcodes.h"
#include "fetch/security.h"
#include "store/settings.h"
#include "service/systemvaluesqueue.h"
#include "service/sslerrors.h"
#include "reply/xmlparser.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>

namespace Vellora {

namespace {

// Far above real replies: one with 10,000 updates is some 15 MB, a signature
// by a 16384-bit key 4 KiB of hex. Past them a reply is dropped unread.
constexpr qint64 kMaxReplyBytes = 64 * 1024 * 1024;
constexpr int kMaxVouchingHeaderBytes = 16 * 1024;

bool isOversized(const QNetworkReply* reply)
{
    return reply->bytesAvailable() > kMaxReplyBytes
           || reply->rawHeader("Vellora-signature").size() > kMaxVouchingHeaderBytes
           || reply->rawHeader("Vellora-checksum").size() > kMaxVouchingHeaderBytes;
}

QString userAgent()
{
    return QStringLiteral("Vellora Client %1.%2.%3 (%4)")
        .arg(ClientInfo::kMajor)
        .arg(ClientInfo::kMinor)
        .arg(ClientInfo::kPatch)
        .arg(Config::Instance()->getOS());
}

// Where requests go: the -url given, else the built-in endpoint.
QUrl requestEndpoint()
{
    const QString host = Config::Instance()->getHost();
    return host.isEmpty() ? QUrl(builtInEndpoint()) : QUrl::fromUserInput(host);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// The version keys come from the configuration asked about, all else from the
// process-wide one, the store and the system.
RequestValues currentRequestValues(const Config* config, const SystemValues& system)
{
    const Config* instance = Config::Instance();
    RequestValues values;
    values.os = system.os;
    values.arch = system.arch;
    values.key = instance->getKey();
    values.testKey = instance->getTestKey();
    values.language = instance->getLanguage();
    values.customValue = instance->getCustomRequestValue();
    values.identifier = instance->getIdentifier();
    Settings settings;
    values.installationId = settings.uuid();
    if (!config->getVersionCode().isEmpty()) {
        values.versionCode = settings.getVersionCode(config);
    } else {
        values.productCode = settings.getProductCode(config);
        values.productVersion = settings.getProductVersion(config);
    }
    return values;
}

}  // namespace

Service::Service(QObject* parent) : QObject(parent), systemValues(new SystemValuesQueue(this))
{
    connect(systemValues, &SystemValuesQueue::gathered, this, &Service::sendGathered);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    connect(this, &Service::done, LimitTimer::Instance(), &QTimer::stop);
    connect(this, &Service::doneManager, LimitTimer::Instance(), &QTimer::stop);
}

// Deleted only after the event loop, where a later deletion would never come:
// the network threads of its children (the manager, the icon downloader)
// stop with it, while Qt still stands.
Service::~Service() = default;

void Service::prepareCheck()
{
    systemValues->begin();
    const QUrl endpoint = requestEndpoint();
    trustSetUp = std::async(std::launch::async, [endpoint] { prepareTrustFor(endpoint); });
}

bool Service::checkForUpdates()
{
    Config* instance = Config::Instance();
    lastStatus = XmlParser::kNoStatus;
    if (!instance->isAutoPrxy())
        QNetworkProxyFactory::setUseSystemConfiguration(false);
    replies.clear();
    sent = 0;
    asked = instance->isSingleMode() ? QList<Config*>{instance} : instance->configurations();
    // Each request is sent as soon as its system values are in, so that the
    // programs asked for them run while earlier requests are answered. They
    // start before the network manager is made, which takes a while.
    if (!asked.isEmpty())
        systemValues->start(asked.size());
    else
        systemValues->stop();
    if (!manager) {
        manager = new QNetworkAccessManager(this);
        connect(manager, &QNetworkAccessManager::finished, this, &Service::requestReceived);
        connect(manager, &QNetworkAccessManager::sslErrors, this, &Service::onSslError);
    }
    if (asked.isEmpty())
        completeCheck();  // nothing to ask about
    return true;
}

void Service::sendGathered(int index, const SystemValues& system)
{
    sent = index + 1;
    sendRequest(asked.at(index), system);
}

void Service::sendRequest(Config* config, const SystemValues& system)
{
    const QString host = Config::Instance()->getHost();
    QUrl url = requestEndpoint();
    if (!host.isEmpty()) {
        if (host.contains(QLatin1String("http://")))
            Logging() << "WARNING: Running in HTTP mode";
        Logging() << "REQUEST: " << urlForLog(url);
    }
    if (!config->isAutoPrxy())
        QNetworkProxyFactory::setUseSystemConfiguration(false);
    url.setQuery(requestQuery(currentRequestValues(config, system)));

    if (trustSetUp.valid())
        trustSetUp.get();
    prepareTrustFor(url);
    QNetworkRequest request(url);
    request.setRawHeader("charset", "utf-8");
    request.setRawHeader("User-Agent", userAgent().toLatin1());
    QNetworkReply* reply = manager->get(request);
    // Judged as its headers and its body arrive, not once it has ended.
    // The reply is handed over rather than asked for with sender(), whose
    // cost grows with the number of replies under way.
    const auto grew = [this, reply] { replyGrew(reply); };
    connect(reply, &QNetworkReply::metaDataChanged, this, grew);
    connect(reply, &QNetworkReply::readyRead, this, grew);
    replies.insert(reply, config);
}

void Service::replyGrew(QNetworkReply* reply)
{
    if (!replies.contains(reply) || !isOversized(reply))
        return;
    replies.remove(reply);  // its abort then finds nobody to tell
    reply->abort();
    QCoreApplication::exit(RunCode::kUntrustedData);
}

void Service::requestReceived(QNetworkReply* reply)
{
    reply->deleteLater();
    // A reply to a request that a newer check abandoned has nobody to tell.
    if (!replies.contains(reply))
        return;
    Config* config = replies.value(reply);

    if (reply->error() != QNetworkReply::NoError) {
        const QString cleanUrl = urlForLog(reply->url());
        Logging() << "ERROR: " << errorTextForLog(reply->errorString(), reply->url(), cleanUrl);
        QCoreApplication::exit(RunCode::kConnectionFailed);
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status <= 299) {
        if (!acceptReply(reply, config))
            return;
    } else if (status >= 300 && status <= 399) {
        // Left outstanding: the watchdog ends the run.
        Logging() << "ERROR: Redirection not supported";
        return;
    }

    replies.remove(reply);
    const Product product = config->product();
    if (!product.getIconUrl().isEmpty())
        fetchIcon(product);
    else
        completeCheck();
}

bool Service::acceptReply(QNetworkReply* reply, Config* config)
{
    const QByteArray body = reply->readAll();
    const QByteArray signature = reply->rawHeader("Vellora-signature");
    const QByteArray checksum = reply->rawHeader("Vellora-checksum");
    if (signature.isEmpty() || checksum.isEmpty()
        || !Security::validateChecksumData(body, QString::fromLatin1(checksum))
        || !Security::verfiySignature(body, signature, QString())) {
        QCoreApplication::exit(RunCode::kUntrustedData);
        return false;
    }

    // Its document goes once read: the values are in config.
    XmlParser parser(nullptr, config);
    if (!parser.parse(textUpToNul(body))) {
        Logging() << "ERROR: Failed to read update data";
        QCoreApplication::exit(RunCode::kUnknownError);
        return false;
    }
    lastStatusText = parser.getStatusString();
    lastStatus = parser.getStatus();
    Logging() << "Vellora RESULT: " << lastStatusText << "(" << lastStatus << ")";
    if (lastStatus != 0) {
        QCoreApplication::exit(RunCode::kApiError);
        return false;
    }
    return true;
}

void Service::fetchIcon(const Product& product)
{
    if (!iconDownloader) {
        iconDownloader = new Downloader;
        iconDownloader->setParent(this);
        connect(iconDownloader,
                qOverload<const Update&, QNetworkReply::NetworkError, const QString&>(&Downloader::done), this,
                &Service::iconDownloadsEnded);
    }
    Update icon;
    icon.setCode(product.getCode());
    iconDownloader->doDownloadResource(QUrl(product.getIconUrl()), icon);
}

void Service::iconDownloadsEnded()
{
    completeCheck();
}

void Service::completeCheck()
{
    if (Config::Instance()->isSingleMode()) {
        emit done();
        return;
    }
    if (sent == asked.size() && replies.isEmpty() && !(iconDownloader && iconDownloader->isDownloading()))
        emit doneManager();
}

void Service::onSslError(QNetworkReply* reply, QList<QSslError> errors)
{
    logSslErrors(reply, errors);
}

int Service::returnCode(int updates, int messages)
{
    return (updates > 0 ? CheckResult::kUpdates : CheckResult::kNothingNew)
           | (messages > 0 ? CheckResult::kMessages : CheckResult::kNothingNew);
}

int Service::returnCode(Config* config)
{
    config = config ? config : Config::Instance();
    Settings settings;
    int updates = 0;
    for (const Update& update : config->updates()) {
        if (!settings.isUpdateIgnored(update.getCode()))
            ++updates;
    }
    int messages = 0;
    for (const Message& message : config->messages()) {
        if (!settings.messageShownAndLoaded(message.getCode()))
            ++messages;
    }
    return returnCode(updates, messages);
}

int Service::returnCodeManager()
{
    Settings settings;
    int updates = 0;
    for (const Config* config : Config::Instance()->configurations()) {
        for (const Update& update : config->updates()) {
            if (!settings.isUpdateIgnored(update.getCode()))
                ++updates;
        }
    }
    return returnCode(updates, 0);
}

QString Service::notificationText(Config* config)
{
    switch (returnCode(config)) {
    case CheckResult::kNothingNew:
        return translated("There are no new updates & messages available");
    case CheckResult::kUpdates:
        return translated("There are new updates available");
    case CheckResult::kMessages:
        return translated("There are new messages available");
    case CheckResult::kUpdatesAndMessages:
        return translated("There are updates and messages available");
    default:
        return translated("Undefined state");
    }
}

QString Service::notificationTextManager()
{
    switch (returnCodeManager()) {
    case CheckResult::kNothingNew:
    case CheckResult::kMessages:
        return translated("There are no new updates & messages available");
    case CheckResult::kUpdates:
    case CheckResult::kUpdatesAndMessages:
        return translated("There are new updates available");
    default:
        return translated("Undefined state");
    }
}

}  // namespace Vellora
