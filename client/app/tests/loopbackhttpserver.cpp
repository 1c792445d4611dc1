/*
 * Serves canned HTTP replies on the loopback address and records each requested target. A request
 * is gathered until its blank line, then answered from the registered replies, or parked when its
 * reply is held until release() is called. Everything runs in Qt signal handlers, so the event
 * loop must turn, as it does inside waitUntil().
 */
#include "loopbackhttpserver.h"

#include "testdeadline.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <stdexcept>

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 404:
        return QByteArrayLiteral("Not Found");
    default:
        return QByteArrayLiteral("Status");
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    // No port is given, so the system picks a free one, which url() reads back.
    if (!m_server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot listen on 127.0.0.1");
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        // One signal can stand for several waiting connections.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_openConnections;
            ++m_connections;
            QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
                --m_openConnections;
                m_received.remove(socket);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // A request may arrive in pieces, so the bytes are kept per socket between
                // signals.
                QByteArray& received = m_received[socket];
                received += socket->readAll();
                const int headerEnd = received.indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
                // Ends the life of what received refers to, so the request line is copied out
                // first.
                m_received.remove(socket);
                answer(socket, requestLine.size() == 3 ? QString::fromLatin1(requestLine[1]) : QString());
            });
        }
    });
}

QUrl LoopbackHttpServer::url(const QString& target) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(target));
}

void LoopbackHttpServer::serve(const QString& target, const Reply& reply)
{
    m_replies.insert(target, reply);
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const QString& target)
{
    m_requests.append(target);
    // Targets match exactly, query included; a malformed request line arrives here as an empty
    // target.
    const Reply reply = m_replies.value(target, Reply{QByteArrayLiteral("not found"), 404, false});
    if (reply.held)
        m_held[target].append(socket);
    else
        respond(socket, reply);
}

void LoopbackHttpServer::release(const QString& target, const Reply& reply)
{
    // Registered before the parked sockets are answered, so later requests get the new reply too.
    serve(target, reply);
    for (const QPointer<QTcpSocket>& socket : m_held.take(target)) {
        // The pointer is null once a parked client's socket has been deleted.
        if (socket)
            respond(socket, reply);
    }
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const Reply& reply)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Closes only after the pending bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
}

bool waitUntil(const std::function<bool()>& condition)
{
    // Turns the event loop while waiting and gives false when the deadline passes first.
    return QTest::qWaitFor(condition, testDeadlineMs());
}
