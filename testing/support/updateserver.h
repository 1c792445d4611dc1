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
// The control calls (requests, requestsTo) block on a socket of their own
// and never run the Qt event loop, so no signal of the code under test is
// delivered while they wait.
class UpdateServer
{
public:
    struct Options
    {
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

    QString httpUrl() const { return m_httpUrl; }  // "http://127.0.0.1:PORT", no trailing "/"
    QString httpsUrl() const { return m_httpsUrl; }
    QString stateDirectory() const { return m_stateDirectory.path(); }

    // Replaces the scenario; the server answers every later request from it.
    void setScenario(const QJsonObject& scenario) const;

    // Every request the server received since the start, oldest first, as
    // the server's README describes them.
    QJsonArray requests() const;
    // Those of requests() whose path (without query) is path.
    QJsonArray requestsTo(const QString& path) const;

    // PEM file of the test CA that the https server's certificate comes from.
    QString caCertificateFile() const { return m_caCertificate; }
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
    QString m_host;
    quint16 m_httpPort = 0;
    QString m_httpUrl;
    QString m_httpsUrl;
    QString m_caCertificate;    // PEM file of the test CA
    QByteArray m_controlToken;  // the server asks for it on every control call
};
