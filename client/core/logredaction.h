#pragma once

#include <QString>
#include <QUrl>

namespace Vellora {

// URLs as they may appear in the log: never with user name or password.
QString urlForLog(const QUrl& url);
// A request to the update server also without its query, which holds the keys.
QString requestUrlForLog(const QUrl& url);
// A network error text in which every copy of url is replaced by cleanUrl.
QString errorTextForLog(QString errorText, const QUrl& url, const QString& cleanUrl);

}  // namespace Vellora
