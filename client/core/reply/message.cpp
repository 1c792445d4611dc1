#include "reply/message.h"

#include "install/commander.h"
#include "reply/linkencoding.h"

namespace Vellora {

// Encoded first: inserted values go in as they are.
QString Message::getLink() const
{
    return Commander::resolveGeneral(fullyEncodedLink(m_link));
}

}  // namespace Vellora
