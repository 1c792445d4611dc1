#include "logredaction.h"

namespace Vellora {

QString urlForLog(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::FullyEncoded);
}

QString errorTextForLog(QString errorText, const QUrl& url, const QString& cleanUrl)
{
    // Qt's texts repeat the URL in one of its renderings; longest first, so a
    // shorter rendering cannot leave the tail of a longer one behind.
    QStringList renderings = {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()};
    std::sort(renderings.begin(), renderings.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& rendering : renderings) {
        if (!rendering.isEmpty())
            errorText.replace(rendering, cleanUrl);
    }
    return errorText;
}

}  // namespace Vellora
