#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The loopback update server (testing/update_server/server.py) as a child
// process of one test. The constructor starts it with a temporary state
// directory and returns once it listens; the destructor stops it by its pid.
// Failures to start or to talk to it throw std::runtime_error, which GoogleTest
// reports as a failed test.
//
//     UpdateServer server(scenario);
//     downloader.doDownload(QUrl(server.httpUrl() + "/packages/a.run"), update);
//     server.requests();  // what the server received, in order
//
// The control calls (setScenario, requests, clearRequests) block on a socket
// of their own and never run the Qt event loop, so no signal of the code
// under test is delivered while they wait.
class UpdateServer
{
public:
    struct Options
    {
        // PEM RSA private key that signs replies; empty: the build's test key.
        QString signingKey;
        // Where the test CA lives; empty: the state directory (a fresh CA).
        // Servers given one directory share one CA.
        QString tlsDirectory;
        // Address to listen on; empty: 127.0.0.1. Any other address only
        // inside a test network namespace.
        QString bindAddress;
        // A command the server runs under, e.g. {"ip", "netns", "exec", NAME};
        // it must exec the server, so that the server keeps its pid. The
        // control calls then work only where the bind address is reachable.
        QStringList wrapper;
    };

    explicit UpdateServer(const QJsonObject& scenario = QJsonObject(), const Options& options = Options());
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    qint64 pid() const { return m_pid; }
    QString httpUrl() const { return m_httpUrl; }    // "http://127.0.0.1:PORT", no trailing "/"
    QString httpsUrl() const { return m_httpsUrl; }
    QString caCertificate() const { return m_caCertificate; }  // PEM file of the test CA
    QString stateDirectory() const { return m_stateDirectory.path(); }
    QString requestsLog() const { return m_requestsLog; }      // requests.jsonl, one JSON object per line

    // Replaces the scenario (see the server's README); throws with the
    // server's reason when it refuses one.
    void setScenario(const QJsonObject& scenario);
    // Every request the server received since the start or the last
    // clearRequests(), oldest first, as the server's README describes them.
    QJsonArray requests() const;
    // Those of requests() whose path (without query) is path.
    QJsonArray requestsTo(const QString& path) const;
    void clearRequests();

    // command, wrapped so that it trusts this server's CA (with_test_ca.sh);
    // for child processes such as veclient.
    QStringList withTestCa(const QStringList& command) const;
    // Makes this process's default TLS configuration trust the test CA.
    void trustCaInThisProcess() const;

    // Stops the server (SIGTERM to its pid, SIGKILL if it lingers); the
    // destructor calls it.
    void stop();

private:
    QJsonObject control(const QByteArray& method, const QByteArray& endpoint, const QByteArray& body = {}) const;
    void waitUntilReady();

    QTemporaryDir m_stateDirectory;
    QProcess m_process;
    qint64 m_pid = 0;
    QString m_host;
    quint16 m_httpPort = 0;
    QString m_httpUrl;
    QString m_httpsUrl;
    QString m_caCertificate;
    QString m_requestsLog;
};
