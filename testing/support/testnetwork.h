#pragma once

#include <QString>
#include <QStringList>

// Two network namespaces joined by one veth link, for tests that lose the
// network: a server runs in one (at serverAddress), the code under test in
// the other (at clientAddress), and the host's own network is never touched.
// The namespaces are named after this process and deleted on destruction;
// making them needs root. Failures throw std::runtime_error.
class TestNetwork
{
public:
    static constexpr const char* serverAddress = "10.0.0.1";
    static constexpr const char* clientAddress = "10.0.0.2";

    TestNetwork();
    ~TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // Command prefixes that run a program inside a namespace.
    QStringList inServerNamespace() const;
    QStringList inClientNamespace() const;
    // The client side's end of the link, as named inside its namespace
    // (`ip link set NAME down` there loses the network).
    QString clientLink() const { return m_clientLink; }

private:
    void remove();

    QString m_serverNamespace;
    QString m_clientNamespace;
    QString m_serverLink;
    QString m_clientLink;
};
