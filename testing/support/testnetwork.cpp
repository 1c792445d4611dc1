/*
 * Builds two network namespaces joined by a veth pair, by running the ip command step by step. The
 * constructor creates the namespaces, puts one end of the link in each, then gives both ends an
 * address and brings them up. Steps that must succeed go through ip(), which throws; remove() uses
 * runIp() and ignores the outcome, so it also works on a half-built network.
 */
#include "testnetwork.h"

#include "programrun.h"

#include <QDir>
#include <QProcessEnvironment>

#include <stdexcept>

#include <unistd.h>

namespace {

ProgramResult runIp(const QStringList& arguments)
{
    return runProgram(QStringLiteral("ip"), arguments, QProcessEnvironment::systemEnvironment(), QDir::rootPath());
}

void ip(const QStringList& arguments)
{
    const ProgramResult result = runIp(arguments);
    if (!result.finished || result.exitCode != 0)
        throw std::runtime_error("ip " + arguments.join(QLatin1Char(' ')).toStdString()
                                 + " failed: " + result.standardError.trimmed().toStdString());
}

}  // namespace

TestNetwork::TestNetwork()
{
    // The process id keeps the names of test processes running side by side apart. Process 4194304
    // gets the link ends ve4194304s and ve4194304c, 10 characters each.
    const QString id = QString::number(::getpid());
    m_serverNamespace = QStringLiteral("ve-test-%1-server").arg(id);
    m_clientNamespace = QStringLiteral("ve-test-%1-client").arg(id);
    // Interface names have at most 15 characters.
    m_serverLink = QStringLiteral("ve%1s").arg(id);
    m_clientLink = QStringLiteral("ve%1c").arg(id);

    // Outside the try block: if this first step fails, for example because the name is already
    // taken, nothing has been made here that remove() would have to delete.
    ip({QStringLiteral("netns"), QStringLiteral("add"), m_serverNamespace});
    try {
        ip({QStringLiteral("netns"), QStringLiteral("add"), m_clientNamespace});
        ip({QStringLiteral("link"), QStringLiteral("add"), m_serverLink, QStringLiteral("netns"), m_serverNamespace,
            QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
            m_clientLink, QStringLiteral("netns"), m_clientNamespace});
        const struct
        {
            const QString& space;
            const QString& link;
            const char* address;
        } ends[] = {{m_serverNamespace, m_serverLink, serverAddress}, {m_clientNamespace, m_clientLink, clientAddress}};
        for (const auto& end : ends) {
            ip({QStringLiteral("-n"), end.space, QStringLiteral("address"), QStringLiteral("add"),
                QString::fromLatin1(end.address) + QStringLiteral("/30"), QStringLiteral("dev"), end.link});
            ip({QStringLiteral("-n"), end.space, QStringLiteral("link"), QStringLiteral("set"), end.link,
                QStringLiteral("up")});
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the namespaces
        // made so far are deleted here.
        remove();
        throw;
    }
}

TestNetwork::~TestNetwork()
{
    remove();
}

void TestNetwork::remove()
{
    // The veth pair goes with its namespaces. A namespace that was never
    // made only fails to go.
    runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_clientNamespace});
    runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_serverNamespace});
}

QStringList TestNetwork::inServerNamespace() const
{
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_serverNamespace};
}

QStringList TestNetwork::inClientNamespace() const
{
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_clientNamespace};
}
