/*
 * Registers a callback that reads the compiled-in root certificate and passes its bytes on to be
 * trusted beside the system's roots.
 */
#include "roottrust.h"

#include "service/httpstrust.h"
#include "service/systemroots.h"

#include <QFile>

namespace Vellora {

namespace {

const char kRootCertificate[] = ":/cert/Root-R1.cer";

}  // namespace

void trustCompiledInRoot()
{
    setHttpsTrust([] {
        QFile file(QString::fromLatin1(kRootCertificate));
        // If the resource cannot be opened, trustSystemRootsAnd is not called.
        if (!file.open(QIODevice::ReadOnly))
            return;
        trustSystemRootsAnd(file.readAll());
    });
}

}  // namespace Vellora
