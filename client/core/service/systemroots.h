#pragma once

#include <QList>
#include <QSslCertificate>

namespace Vellora {

// The root certificates the system trusts: the same set as
// QSslConfiguration::systemCaCertificates() (the same folders, file patterns
// and bundle files), for about half its cost. Most roots stand both in a file
// of their own and in the system's bundle; this parses each distinct
// certificate once instead of once per copy.
QList<QSslCertificate> systemRootCertificates();

}  // namespace Vellora
