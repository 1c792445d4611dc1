#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A plain HTTP/1.1 server on 127.0.0.1 for the views' downloads: answers
// each GET from a table of request targets (path and query), 404 for the
// rest, and remembers every request target in arrival order. Runs on the
// test's own event loop.
class LoopbackHttpServer
{
public:
    struct Reply
    {
        QByteArray body;
        int status = 200;
        bool held = false;  // never answered: a download still running
    };

    LoopbackHttpServer();

    QUrl url(const QString& target) const;
    void serve(const QString& target, const Reply& reply);
    // Answers the requests for target held so far, and later ones, with reply.
    void release(const QString& target, const Reply& reply);

    QStringList requests() const { return m_requests; }
    int requestCount(const QString& target) const { return m_requests.count(target); }
    int openConnections() const { return m_openConnections; }
    int connections() const { return m_connections; }

private:
    void answer(QTcpSocket* socket, const QString& target);
    static void respond(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QHash<QTcpSocket*, QByteArray> m_received;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held;
    QStringList m_requests;
    int m_openConnections = 0;
    int m_connections = 0;
};

// Runs the event loop until condition holds; false once the tests' one deadline has passed.
bool waitUntil(const std::function<bool()>& condition);
