#include "roottrust.h"

#include "service/httpstrust.h"
#include "service/systemroots.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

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
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> certificates = systemRootCertificates();
        certificates.append(QSslCertificate(file.readAll(), QSsl::Der));
        configuration.setCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(configuration);
    });
}

}  // namespace Vellora
