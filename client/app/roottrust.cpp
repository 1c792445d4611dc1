#include "roottrust.h"

#include "service/httpstrust.h"
#include "service/systemroots.h"

#include <QFile>
#include <QSslCertificate>

namespace Vellora {

namespace {

const char kRootCertificate[] = ":/cert/Root-R1.cer";

}  // namespace

void trustCompiledInRoot()
{
    setHttpsTrust([] {
        QFile file(QString::fromLatin1(kRootCertificate));
        if (!file.open(QIODevice::ReadOnly))
            return;
        trustSystemRootsAnd(QSslCertificate(file.readAll(), QSsl::Der));
    });
}

}  // namespace Vellora
