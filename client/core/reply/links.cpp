// The link getters of the value classes: both links may hold placeholders.
#include "install/commander.h"
#include "reply/message.h"
#include "reply/update.h"

#include <QUrl>

namespace Vellora {
namespace {

QString fullyEncoded(const QString& userInput)
{
    return QString::fromLatin1(QUrl::fromUserInput(userInput).toEncoded(QUrl::FullyEncoded));
}

}  // namespace

// Resolved first, so that inserted values are encoded with the rest.
QString Update::getDownloadLink() const
{
    if (m_keptLink)
        return *m_keptLink;
    return fullyEncoded(Commander::resolveGeneral(m_downloadLink));
}

void Update::keepResolvedLink()
{
    m_keptLink.reset();
    m_keptLink = getDownloadLink();
}

// Encoded first: inserted values go in as they are.
QString Message::getLink() const
{
    return Commander::resolveGeneral(fullyEncoded(m_link));
}

}  // namespace Vellora
