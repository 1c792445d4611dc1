#pragma once

#include <QString>
#include <QUrl>

namespace Vellora {

// URLs as they may appear in the log or a window: never with user name,
// password or query (a request to the update server carries the keys there).
QString urlForLog(const QUrl& url);
// A network error text in which every copy of url is replaced by cleanUrl.
QString errorTextForLog(QString errorText, const QUrl& url, const QString& cleanUrl);

}  // namespace Vellora
