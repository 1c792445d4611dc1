#include "service/systemroots.h"

#include "service/pemcertificates.h"

#include <QSet>
#include <QSslSocket>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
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

// Qt's test for hashed names ("1a2b3c4d.0"), which takes upper-case digits
// too; OpenSSL looks up the lower-case form only.
bool isHashedName(const char* name, bool lowerCaseOnly)
{
    for (int at = 0; at < 8; ++at) {
        const char c = name[at];
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'a' && c <= 'f')
            && (lowerCaseOnly || !(c >= 'A' && c <= 'F')))
            return false;
    }
    return name[8] == '.' && std::isdigit(static_cast<unsigned char>(name[9])) && name[10] == '\0';
}

// The names Qt reads every root from: "*.pem" and "*.crt", regardless of
// case, hidden ones left out.
bool isRootFileName(const char* name)
{
    const size_t length = std::strlen(name);
    if (name[0] == '.' || length < 4)
        return false;
    const char* suffix = name + length - 4;
    return strcasecmp(suffix, ".pem") == 0 || strcasecmp(suffix, ".crt") == 0;
}

// Each name in folder, in the order the folder lists them.
void forEachName(const char* folder, const std::function<void(const char* name)>& visit)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder), ::closedir);
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing.get()))
        visit(entry->d_name);
}

// Most roots stand in a file of their own, which a hashed name and a "*.pem"
// name both lead to: each file is read once, whatever name leads to it.
class RootFiles
{
public:
    // Whether path leads to a regular file (a link is followed).
    static bool isFile(const std::string& path)
    {
        struct stat status = {};
        return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }

    // The certificate blocks of the regular file that path leads to, none
    // when it was read already or cannot be read; nothing when path leads to
    // no regular file.
    std::optional<QList<QByteArray>> blocksOnce(const std::string& path)
    {
        struct stat status = {};
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        if (!read.insert({status.st_dev, status.st_ino}).second)
            return QList<QByteArray>();
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return QList<QByteArray>();
        QByteArray contents;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got > 0)
                contents.append(buffer, int(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        ::close(descriptor);
        return pemCertificateBlocks(contents);
    }

private:
    std::set<std::pair<dev_t, ino_t>> read;
};

}  // namespace

QList<QSslCertificate> systemRootsBeyondLookup()
{
    RootFiles files;
    QSet<QByteArray> found;  // DER encodings, read but not decoded
    bool anyHashedName = false;
    for (const char* folder : kCertificateFolders) {
        forEachName(folder, [&](const char* name) {
            if (!isHashedName(name, false))
                return;
            const std::string path = folder + std::string(name);
            if (!isHashedName(name, true)) {
                anyHashedName = anyHashedName || RootFiles::isFile(path);
                return;
            }
            const std::optional<QList<QByteArray>> blocks = files.blocksOnce(path);
            if (!blocks)
                return;
            anyHashedName = true;
            for (const QByteArray& der : *blocks)
                found.insert(der);
        });
    }
    if (!anyHashedName)
        return {};
    // Every root Qt would read, in its order: the folders' files, then the bundles.
    QList<QSslCertificate> roots;
    const auto addUnfound = [&](const std::string& path) {
        for (const QByteArray& der : files.blocksOnce(path).value_or(QList<QByteArray>())) {
            if (found.contains(der))
                continue;
            found.insert(der);
            const QSslCertificate root = certificateInBlock(der);
            if (!root.isNull())
                roots.append(root);
        }
    };
    for (const char* folder : kCertificateFolders) {
        forEachName(folder, [&](const char* name) {
            if (isRootFileName(name))
                addUnfound(folder + std::string(name));
        });
    }
    for (const char* bundle : kBundlesOutsideTheFolders)
        addUnfound(bundle);
    return roots;
}

void trustSystemRootsAnd(const QByteArray& rootDer)
{
    // Reading the system's roots and readying Qt's TLS (the library loaded,
    // its defaults read, which the first certificate object does) take about
    // as long: they run side by side.
    std::future<QList<QSslCertificate>> beyondLookup = std::async(std::launch::async, systemRootsBeyondLookup);
    const QSslCertificate root(rootDer, QSsl::Der);
    QList<QSslCertificate> roots = beyondLookup.get();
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
