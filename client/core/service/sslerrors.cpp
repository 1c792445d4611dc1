/*
 * Logs a reply's TLS errors, then gives Qt a list of errors to ignore that holds NoError alone.
 */
#include "service/sslerrors.h"

#include "run/logging.h"

#include <QNetworkReply>

namespace Vellora {

void logSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    for (const QSslError& error : errors) {
        if (error.error() != QSslError::NoError)
            Logging() << error.errorString();
    }
    reply->ignoreSslErrors({QSslError(QSslError::NoError)});
}

}  // namespace Vellora
