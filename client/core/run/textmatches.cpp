/*
 * Rebuilds the text in one pass, so what a replacement returns is never searched again.
 */
#include "run/textmatches.h"

namespace Vellora {

QString replaceEachMatch(const QString& text, const QRegularExpression& pattern,
                         const std::function<QString(const QString& match)>& replacement)
{
    QString result;
    int from = 0;
    for (QRegularExpressionMatchIterator matches = pattern.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        // The gap since the last match goes first; from then moves past this match.
        result += text.mid(from, match.capturedStart() - from) + replacement(match.captured());
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

}  // namespace Vellora
