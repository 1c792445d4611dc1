#pragma once

#include <QString>
#include <QUrl>

namespace Vellora {

// URLs as they may appear in the log or a window: never with user name,
// password or query (a request to the update server carries the keys there).
QString urlForLog(const QUrl& url);
// A network error text in which every copy of url is replaced by cleanUrl.
QString errorTextForLog(QString errorText, const QUrl& url, const QString& cleanUrl);
// Every URL in a text (a scheme, "://" and what follows up to a blank or a
// quote) as urlForLog shows it; the rest of the text stays as it is.
QString urlsInTextForLog(const QString& text);

// Text from outside (server replies, files, commands) written into the log:
// control characters and line separators appear escaped ("\n", "\x1b",
// "\u2028"), so that such text cannot end a line or forge one.
QString escapeControlCharacters(const QString& text);

}  // namespace Vellora
