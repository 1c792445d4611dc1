/*
 * QUrl supplies a missing scheme; full encoding leaves only ASCII, so fromLatin1 loses nothing.
 */
#include "reply/linkencoding.h"

#include <QUrl>

namespace Vellora {

QString fullyEncodedLink(const QString& userInput)
{
    return QString::fromLatin1(QUrl::fromUserInput(userInput).toEncoded(QUrl::FullyEncoded));
}

}  // namespace Vellora
