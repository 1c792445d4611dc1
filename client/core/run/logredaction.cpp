/*
 * Turns text that came from outside into text fit for a log line, by two independent routes.
 * Control characters are rewritten one at a time by escapeControlCharacters, while URLs are
 * reduced by urlForLog, which urlsInTextForLog applies to each URL it finds. errorTextForLog
 * instead puts in a clean URL its caller has already made.
 */
#include "run/logredaction.h"

#include "run/textmatches.h"

namespace Vellora {
namespace {

bool breaksLogLines(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString escaped(QChar c)
{
    switch (c.unicode()) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        if (c.unicode() <= 0xff)
            return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
}

}  // namespace

QString urlForLog(const QUrl& url)
{
    // A fragment stays, and FullyEncoded keeps blanks and non-ASCII characters percent-encoded.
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
        // Replacing an empty string would insert cleanUrl between all the characters of the text.
        if (!rendering.isEmpty())
            errorText.replace(rendering, cleanUrl);
    }
    return errorText;
}

QString urlsInTextForLog(const QString& text)
{
    static const QRegularExpression url(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"']+"));
    return replaceEachMatch(text, url, [](const QString& found) {
        const QUrl parsed(found, QUrl::TolerantMode);
        // What cannot be read as a URL keeps only its scheme.
        return parsed.isValid() ? urlForLog(parsed) : found.section(QLatin1Char(':'), 0, 0) + QStringLiteral("://");
    });
}

QString escapeControlCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        result += breaksLogLines(c) ? escaped(c) : QString(c);
    return result;
}

}  // namespace Vellora
