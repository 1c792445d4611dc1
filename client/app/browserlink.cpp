/*
 * Sorts a clicked link by its scheme before the desktop sees it; a link beginning with "#" is
 * turned down without a log line, other refusals leave one.
 */
#include "browserlink.h"

#include "run/logging.h"
#include "run/logredaction.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

bool openInBrowser(const QUrl& link)
{
    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    // A link within the page is the view's own.
    if (link.toString().startsWith(QLatin1Char('#')))
        return false;
    // QUrl keeps schemes in lower case, so "HTTP:" matches too; a relative path has an empty
    // scheme and is refused here.
    if (!allowed.contains(link.scheme())) {
        Vellora::Logging() << "Link not opened:" << Vellora::urlForLog(link);
        return false;
    }
    return QDesktopServices::openUrl(link);
}
