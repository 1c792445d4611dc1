/*
 * Runs the Python update server as a child process and talks to it over its own HTTP port. The
 * constructor writes the scenario, starts the server and waits for ready.json in the state
 * directory, from which waitUntilReady() takes the URLs, the CA file and the control token. After
 * that, setScenario() and requests() go through control(), which opens a blocking connection for
 * each call and returns the JSON answer. Failures of these steps throw through fail().
 */
#include "updateserver.h"

#include "testdeadline.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace {

// Python and the certificates are slow on a loaded machine.
const int kReadyTimeoutMs = testDeadlineMs();
// 10 s, or 20 s with VE_TEST_TIME_SCALE=2. When it runs out, stop() goes from SIGTERM to SIGKILL.
const int kStopTimeoutMs = testDeadlineMs(std::chrono::seconds(10));
// control() applies this limit twice, once to connecting and once to the answer, so one call can
// block for about twice as long.
const int kControlTimeoutMs = testDeadlineMs();

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error("update server: " + what.toStdString());
}

QJsonObject readJsonObject(const QByteArray& text, const QString& what)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A valid JSON array or an empty text is refused as well. The message quotes at most 200 bytes
    // of the text, to keep the test's output readable.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(what + QStringLiteral(" is not a JSON object: ") + QString::fromUtf8(text.left(200)));
    return document.object();
}

// The status code and body of a whole HTTP/1.1 answer read to its end.
std::pair<int, QByteArray> parseAnswer(const QByteArray& answer)
{
    const int headerEnd = answer.indexOf("\r\n\r\n");
    // "HTTP/1.1 200 OK" splits into three words, of which the second is the status. A status that
    // is not a number becomes 0, which control() then rejects like any other code but 200.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (headerEnd < 0 || statusLine.size() < 2)
        fail(QStringLiteral("unreadable control answer: ") + QString::fromUtf8(answer.left(200)));
    // The 4 skips the blank line's "\r\n\r\n", so the body starts right after the headers.
    return {statusLine.at(1).toInt(), answer.mid(headerEnd + 4)};
}

}  // namespace

UpdateServer::UpdateServer(const QJsonObject& scenario, const Options& options)
{
    if (!m_stateDirectory.isValid())
        fail(QStringLiteral("cannot make a state directory"));
    const QString signingKey = QStringLiteral(VE_TEST_PRIVATE_KEY);
    if (signingKey.isEmpty())
        fail(QStringLiteral("no signing key: this build was given a release key"));

    // The wrapper's words come first, so that the server's whole command line follows as the
    // wrapper's arguments. Without a wrapper, python3 is itself the first word.
    QStringList arguments = options.wrapper;
    arguments << QStringLiteral("python3") << QStringLiteral(VE_UPDATE_SERVER_SCRIPT) << QStringLiteral("--state-dir")
              << stateDirectory() << QStringLiteral("--signing-key") << signingKey
              << QStringLiteral("--exit-with-parent");
    if (!options.bindAddress.isEmpty())
        arguments << QStringLiteral("--bind") << options.bindAddress;
    // An empty scenario writes no file and leaves out --scenario, so the server starts with its
    // own default. Otherwise the file is flushed before the process starts, so that the server
    // finds it complete.
    if (!scenario.isEmpty()) {
        const QString scenarioFile = stateDirectory() + QStringLiteral("/scenario.json");
        QFile file(scenarioFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(scenario).toJson()) < 0 || !file.flush())
            fail(QStringLiteral("cannot write ") + scenarioFile);
        arguments << QStringLiteral("--scenario") << scenarioFile;
    }

    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(QProcess::nullDevice());           // ready.json says the same
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // its complaints show in the test's output
    // takeFirst() removes the program's name from the list, and start() receives that list by
    // reference, so the name is not passed again as an argument.
    m_process.start(arguments.takeFirst(), arguments);
    if (!m_process.waitForStarted())
        fail(QStringLiteral("cannot start: ") + m_process.errorString());
    try {
        waitUntilReady();
    } catch (...) {
        // The destructor does not run when the constructor throws. Stopping here gives a server
        // that started but never became ready the same orderly end as any other.
        stop();
        throw;
    }
}

UpdateServer::~UpdateServer()
{
    stop();
}

void UpdateServer::waitUntilReady()
{
    const QString readyFile = stateDirectory() + QStringLiteral("/ready.json");
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    // The file is the only signal of readiness, as the server's standard output is discarded. The
    // 50 ms wait for the process to end also paces the loop, so a server that exits early is
    // reported with its exit code instead of after the full time limit.
    while (!QFile::exists(readyFile)) {
        // Waits a little, and sees a server that gave up.
        if (m_process.waitForFinished(50))
            fail(QStringLiteral("exited with %1 before it was ready").arg(m_process.exitCode()));
        if (deadline.hasExpired())
            fail(QStringLiteral("not ready after %1 s").arg(kReadyTimeoutMs / 1000));
    }
    QFile file(readyFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + readyFile);
    const QJsonObject ready = readJsonObject(file.readAll(), readyFile);
    m_httpUrl = ready.value(QStringLiteral("httpUrl")).toString();
    m_httpsUrl = ready.value(QStringLiteral("httpsUrl")).toString();
    m_caCertificate = ready.value(QStringLiteral("caCert")).toString();
    m_controlToken = ready.value(QStringLiteral("controlToken")).toString().toLatin1();
    // control() connects by host and port instead of by URL, so both are taken from httpUrl, which
    // has to name its port explicitly.
    const QUrl http(m_httpUrl);
    m_host = http.host();
    m_httpPort = static_cast<quint16>(http.port());
}

void UpdateServer::stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();  // SIGTERM to its pid: the server ends slow and endless replies and exits
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QJsonObject UpdateServer::control(const QByteArray& method, const QByteArray& endpoint, const QByteArray& body) const
{
    QTcpSocket socket;
    socket.connectToHost(m_host, m_httpPort);
    if (!socket.waitForConnected(kControlTimeoutMs))
        fail(QStringLiteral("cannot connect for control: ") + socket.errorString());
    // The request is written by hand on a plain socket. "Connection: close" matters: the loop
    // below takes the closed connection as the end of the answer and does not look at a length.
    QByteArray request = method + " /_control/" + endpoint + " HTTP/1.1\r\n";
    request += "Host: " + m_host.toLatin1() + ':' + QByteArray::number(m_httpPort) + "\r\n";
    request += "Connection: close\r\n";
    request += "X-Control-Token: " + m_controlToken + "\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket.write(request + body);

    // The server closes the connection after its answer.
    QByteArray answer;
    const QDeadlineTimer deadline(kControlTimeoutMs);
    // The result of waitForReadyRead() is not needed, because a closed connection shows in the
    // socket's state and a timeout in the deadline. The deadline covers the whole answer, so data
    // arriving in small pieces does not extend it.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        answer += socket.readAll();
    }
    // Picks up bytes that were still buffered when the connection closed.
    answer += socket.readAll();
    // Still connected here means that the deadline ran out, so the answer may be incomplete and is
    // not parsed.
    if (socket.state() == QAbstractSocket::ConnectedState)
        fail(QStringLiteral("no control answer to ") + QString::fromLatin1(method + ' ' + endpoint));

    const auto [status, content] = parseAnswer(answer);
    const QJsonObject object = readJsonObject(content, QStringLiteral("the control answer"));
    // The body is parsed before the status is checked, since an error answer carries its reason in
    // the JSON field "error". An error whose body is not a JSON object is therefore reported as
    // unreadable JSON, without its status.
    if (status != 200)
        fail(QStringLiteral("%1 %2 answered %3: %4")
                 .arg(QString::fromLatin1(method), QString::fromLatin1(endpoint))
                 .arg(status)
                 .arg(object.value(QStringLiteral("error")).toString()));
    return object;
}

void UpdateServer::setScenario(const QJsonObject& scenario) const
{
    // The returned object is dropped: control() throws unless the server answered 200.
    control("POST", "scenario", QJsonDocument(scenario).toJson(QJsonDocument::Compact));
}

QJsonArray UpdateServer::requests() const
{
    return control("GET", "requests").value(QStringLiteral("requests")).toArray();
}

QJsonArray UpdateServer::requestsTo(const QString& path) const
{
    QJsonArray matching;
    // Each call fetches the full list again and filters it here, keeping the server's order. The
    // path must match exactly; without a match the array is empty.
    for (const QJsonValue& request : requests()) {
        if (request.toObject().value(QStringLiteral("path")).toString() == path)
            matching.append(request);
    }
    return matching;
}

void UpdateServer::trustCaInThisProcess() const
{
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(m_caCertificate);
    if (authority.isEmpty())
        fail(QStringLiteral("no CA certificate in ") + m_caCertificate);
    // Starts from the current default, so that the test CA is added to the authorities already
    // there instead of replacing them. The change lasts for the rest of the process and reaches
    // only sockets created afterwards, so call this before the code under test opens its
    // connections.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authority);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
