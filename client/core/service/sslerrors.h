#pragma once

#include <QList>
#include <QSslError>

class QNetworkReply;

namespace Vellora {

// Logs each real TLS error of a reply. Only the harmless kind is ignored, so
// the request still fails on any other.
void logSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

}  // namespace Vellora
