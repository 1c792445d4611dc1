#pragma once

#include <QString>
#include <QUrlQuery>

#include <optional>

namespace Vellora {

// What one update request tells the server: about the client, the account and
// the product version asked about.
struct RequestValues
{
    QString key;
    QString testKey;  // sent only when not empty
    QString installationId;
    QString os;
    QString arch;
    QString language;
    QString customValue;
    QString identifier;
    // Set: the version is asked about by its code alone. Not set: by product
    // code and product version.
    std::optional<QString> versionCode;
    QString productCode;
    QString productVersion;
};

// The request's query, its keys in the order the server reads them.
QUrlQuery requestQuery(const RequestValues& values);

}  // namespace Vellora
