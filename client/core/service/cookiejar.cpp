#include "service/cookiejar.h"

#include "fetch/localfile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace Vellora {

namespace {

bool isLasting(const QNetworkCookie& cookie)
{
    return !cookie.isSessionCookie() && !cookie.isSecure();
}

// A record that parses into a cookie whose written form reads back as
// another one (a path ending in a blank cut at a NUL, say) is not one this
// writer made; keeping it would change the cookie at each save and load.
bool readsBackAsItself(const QNetworkCookie& cookie)
{
    const QList<QNetworkCookie> again = QNetworkCookie::parseCookies(cookie.toRawForm(QNetworkCookie::Full));
    return !again.isEmpty() && again.first() == cookie;
}

// Empty when the download directory or the product folder above it is not
// ours alone: cookies may carry logins, and a planted one would be sent as ours.
QString privateCookieFile()
{
    if (!LocalFile::isDownloadPathPrivate())
        return QString();
    return LocalFile::getDownloadPath() + QStringLiteral("/cookies.dat");
}

}  // namespace

CookieJar::CookieJar(QObject* parent) : QNetworkCookieJar(parent) {}

CookieJar::~CookieJar() = default;

void CookieJar::save()
{
    const QList<QNetworkCookie> cookies = allCookies();
    if (cookies.isEmpty())
        return;
    const QString path = privateCookieFile();
    if (path.isEmpty())
        return;
    // Written beside the old file and renamed over it only when complete, so a
    // failed save keeps the cookies of the last one. Unbuffered, because the
    // commit would not notice a full disk that only its final flush ran into.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    file.write(encodeCookies(cookies));
    file.commit();
}

void CookieJar::load()
{
    const QString path = privateCookieFile();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    setAllCookies(decodeCookies(file.readAll()));
}

QByteArray encodeCookies(const QList<QNetworkCookie>& cookies)
{
    QList<QNetworkCookie> lasting;
    for (const QNetworkCookie& cookie : cookies) {
        if (isLasting(cookie))
            lasting.append(cookie);
    }
    QByteArray file;
    QDataStream stream(&file, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << qint32(lasting.size());
    for (const QNetworkCookie& cookie : lasting)
        stream << cookie.toRawForm(QNetworkCookie::Full);
    return file;
}

QList<QNetworkCookie> decodeCookies(const QByteArray& file)
{
    QDataStream stream(file);
    stream.setVersion(QDataStream::Qt_5_6);
    qint32 count = 0;
    stream >> count;
    QList<QNetworkCookie> cookies;
    // The count is not trusted: reading ends where the records do.
    for (qint32 index = 0; index < count; ++index) {
        QByteArray record;
        stream >> record;
        if (stream.status() != QDataStream::Ok)
            break;
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(record);
        if (!parsed.isEmpty() && isLasting(parsed.first()) && readsBackAsItself(parsed.first()))
            cookies.append(parsed.first());
    }
    return cookies;
}

}  // namespace Vellora
