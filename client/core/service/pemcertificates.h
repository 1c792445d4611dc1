#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>

namespace Vellora {

// The certificate blocks of PEM text, base64-decoded, in the order they
// stand: the same blocks that QSslCertificate::fromData(text, QSsl::Pem)
// reads, so that a caller can compare blocks before paying for parsing them.
// As there, a marker line that does not end where it should ends the reading.
QList<QByteArray> pemCertificateBlocks(const QByteArray& text);

// The certificate that one of those blocks holds as Qt reads it from PEM (its
// first; null when there is none).
QSslCertificate certificateInBlock(const QByteArray& block);

}  // namespace Vellora
