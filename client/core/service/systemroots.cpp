#include "service/systemroots.h"

#include "service/pemcertificates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QSslSocket>
#include <QStringList>

#include <sys/stat.h>

#include <set>
#include <utility>

namespace Vellora {

namespace {

// Where Qt looks on Linux, and where it lets OpenSSL look up hashed names; a
// folder that is missing adds nothing.
const char* const kCertificateFolders[] = {
    "/etc/ssl/certs/",       "/usr/lib/ssl/certs/", "/usr/share/ssl/",     "/usr/local/ssl/", "/var/ssl/certs/",
    "/usr/local/ssl/certs/", "/etc/openssl/certs/", "/opt/openssl/certs/", "/etc/ssl/",
};
const char* const kBundlesOutsideTheFolders[] = {
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/usr/local/share/certs/ca-root-nss.crt",
};
// Qt's own test for hashed names, matched regardless of case as Qt does.
const char kHashedName[] = "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].[0-9]";

// Most roots stand in a file of their own, which a hashed name and a "*.pem"
// name both lead to: each file is read once, whatever name leads to it.
class RootFiles
{
public:
    // The certificate blocks of the file that path leads to; none when it was
    // read already or cannot be read.
    QList<QByteArray> blocksOnce(const QString& path)
    {
        struct stat status = {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0
            || !read.insert({status.st_dev, status.st_ino}).second)
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return pemCertificateBlocks(file.readAll());
    }

private:
    std::set<std::pair<dev_t, ino_t>> read;
};

// The files that Qt reads when it loads every system root: the folders'
// "*.pem" and "*.crt" entries (the hashed "*.0" names match neither), then
// the bundles.
QStringList rootFilesQtReads()
{
    QStringList files;
    QDir folder;
    folder.setNameFilters({QStringLiteral("*.pem"), QStringLiteral("*.crt")});
    for (const char* path : kCertificateFolders) {
        folder.setPath(QString::fromLatin1(path));
        QDirIterator entries(folder);
        while (entries.hasNext())
            files.append(entries.next());
    }
    for (const char* bundle : kBundlesOutsideTheFolders)
        files.append(QString::fromLatin1(bundle));
    return files;
}

}  // namespace

QList<QSslCertificate> systemRootsBeyondLookup()
{
    RootFiles files;
    QSet<QByteArray> found;  // DER encodings, read but not decoded
    bool anyHashedName = false;
    for (const char* path : kCertificateFolders) {
        QDirIterator names(QString::fromLatin1(path), {QString::fromLatin1(kHashedName)}, QDir::Files);
        while (names.hasNext()) {
            const QString name = names.next();
            anyHashedName = true;
            // OpenSSL looks up the lower-case form only.
            if (names.fileName() != names.fileName().toLower())
                continue;
            for (const QByteArray& der : files.blocksOnce(name))
                found.insert(der);
        }
    }
    if (!anyHashedName)
        return {};
    QList<QSslCertificate> roots;
    for (const QString& path : rootFilesQtReads()) {
        for (const QByteArray& der : files.blocksOnce(path)) {
            if (found.contains(der))
                continue;
            found.insert(der);
            const QSslCertificate root = certificateInBlock(der);
            if (!root.isNull())
                roots.append(root);
        }
    }
    return roots;
}

void trustSystemRootsAnd(const QSslCertificate& root)
{
    QList<QSslCertificate> roots = systemRootsBeyondLookup();
    if (!root.isNull())
        roots.append(root);
    // Only Qt's static way keeps the lookup by hashed name on: roots added to
    // a QSslConfiguration turn it off for that configuration.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QSslSocket::addDefaultCaCertificates(roots);
    QT_WARNING_POP
}

}  // namespace Vellora
