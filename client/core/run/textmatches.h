#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>

namespace Vellora {

// The text with every match of pattern, from left to right, replaced by what
// replacement makes of it; the text between the matches stays as it is.
QString replaceEachMatch(const QString& text, const QRegularExpression& pattern,
                         const std::function<QString(const QString& match)>& replacement);

}  // namespace Vellora
