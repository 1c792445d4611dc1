#include "service/systemroots.h"

#include "service/pemcertificates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace Vellora {

namespace {

// Where Qt looks on Linux; a folder that is missing adds nothing.
const char* const kCertificateFolders[] = {
    "/etc/ssl/certs/",       "/usr/lib/ssl/certs/", "/usr/share/ssl/",     "/usr/local/ssl/", "/var/ssl/certs/",
    "/usr/local/ssl/certs/", "/etc/openssl/certs/", "/opt/openssl/certs/", "/etc/ssl/",
};
const char* const kBundlesOutsideTheFolders[] = {
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/usr/local/share/certs/ca-root-nss.crt",
};

// Every file to read, once however many names lead to it: the folders'
// "*.pem" and "*.crt" entries (the names are matched regardless of case, as
// Qt does; the hashed "*.0" links match neither), then the bundles.
QStringList certificateFiles()
{
    QStringList files;
    QSet<QString> known;
    const auto addOnce = [&files, &known](const QString& file) {
        if (file.isEmpty() || known.contains(file))
            return;
        known.insert(file);
        files.append(file);
    };
    QDir folder;
    folder.setNameFilters({QStringLiteral("*.pem"), QStringLiteral("*.crt")});
    for (const char* path : kCertificateFolders) {
        folder.setPath(QString::fromLatin1(path));
        QDirIterator entries(folder);
        while (entries.hasNext()) {
            entries.next();
            addOnce(entries.fileInfo().canonicalFilePath());
        }
    }
    for (const char* bundle : kBundlesOutsideTheFolders)
        addOnce(QFileInfo(QString::fromLatin1(bundle)).canonicalFilePath());
    return files;
}

}  // namespace

QList<QSslCertificate> systemRootCertificates()
{
    QList<QSslCertificate> roots;
    QSet<QByteArray> seen;
    for (const QString& path : certificateFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A root met again (most stand in the bundle too) has the same bytes.
        for (const QByteArray& der : pemCertificateBlocks(file.readAll())) {
            if (seen.contains(der))
                continue;
            seen.insert(der);
            const QSslCertificate root = certificateInBlock(der);
            if (!root.isNull())
                roots.append(root);
        }
    }
    return roots;
}

}  // namespace Vellora
