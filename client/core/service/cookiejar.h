#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace Vellora {

// A cookie jar whose lasting cookies (neither session nor secure ones) can be
// kept in the account's download directory, in "cookies.dat", and read back
// by a later run.
class CookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit CookieJar(QObject* parent);
    ~CookieJar() override;

    // Writes the lasting cookies; an empty jar leaves the file as it is.
    void save();
    // Replaces the cookies by the file's; without a file the jar stays as it is.
    void load();
};

// The cookie file: a signed 32-bit count, then per cookie its full raw form
// as a 32-bit length and that many bytes, all big-endian (a Qt 5.6 QDataStream).
QByteArray encodeCookies(const QList<QNetworkCookie>& cookies);  // writes the lasting ones only
QList<QNetworkCookie> decodeCookies(const QByteArray& file);     // keeps the lasting ones only

}  // namespace Vellora
