#include "reply/update.h"

#include "install/commander.h"
#include "reply/linkencoding.h"

namespace Vellora {

// Resolved first, so that inserted values are encoded with the rest.
QString Update::getDownloadLink() const
{
    if (m_keptLink)
        return *m_keptLink;
    return fullyEncodedLink(Commander::resolveGeneral(m_downloadLink));
}

void Update::keepResolvedLink()
{
    m_keptLink.reset();
    m_keptLink = getDownloadLink();
}

}  // namespace Vellora
