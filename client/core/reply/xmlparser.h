#pragma once

#include "parameters/config.h"

#include <QDomNode>
#include <QObject>
#include <QString>

#include <memory>

class QDomDocument;

namespace Vellora {

// Reads the update server's reply document into the configuration the request
// was made for: status, product, version, updates and messages.
class XmlParser : public QObject
{
    Q_OBJECT

public:
    XmlParser(QObject* parent, Config* config);
    ~XmlParser() override;

    // True when the document is well-formed, nested at most 256 elements deep,
    // and all five sections were read.
    bool parse(const QString& xml);

    // Before a status code was read, so a reply without one is no success.
    static constexpr int kNoStatus = -1;

    int getStatus() const { return status; }
    QString getStatusString() const { return statusString; }

private:
    bool parseStatus();
    bool parseProduct();
    bool parseVersion();
    bool parseUpdates();
    bool parseMessages();

    static ProductVersion parseVersion(const QDomNode& node);
    static Update parseUpdate(const QDomNode& node);
    static Message parseMessage(const QDomNode& node);

    // The first element of that name in document order, the root included.
    QDomElement section(const QString& name) const;

    std::unique_ptr<QDomDocument> doc;
    int status = kNoStatus;
    QString statusString;
    Config* config;
};

}  // namespace Vellora
