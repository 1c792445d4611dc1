#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>

namespace Vellora {

// The roots that https requests trust: the system's, and one of the program's
// own. Decoding every system root costs more than a whole request, so the
// TLS library looks most of them up itself, by the hashed names ("1a2b3c4d.0")
// of the system's certificate folders, only when a server's chain asks for
// one; only the roots it cannot find that way are decoded here.

// The system's roots that a lookup by hashed name cannot find. The system's
// roots are those QSslConfiguration::systemCaCertificates() reads: the
// "*.pem" and "*.crt" files of Qt's certificate folders (names matched
// regardless of case) and two bundle files. A root counts as found when a file
// whose name is a lower-case hashed name in one of those folders holds it.
// Empty when no folder holds a hashed name at all: Qt then loads every system
// root itself. Each root once, in the order first met.
// I/O: reads the system's certificate folders and bundle files.
QList<QSslCertificate> systemRootsBeyondLookup();

// From now on, https requests trust the system's roots and the root whose
// DER encoding rootDer is (none when it holds no certificate): the lookup by
// hashed name stays on, and that root joins Qt's default roots with
// systemRootsBeyondLookup().
// I/O: reads the system's certificate folders and bundle files.
void trustSystemRootsAnd(const QByteArray& rootDer);

}  // namespace Vellora
