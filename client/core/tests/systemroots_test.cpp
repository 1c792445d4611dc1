// The system's roots against Qt's own gathering: the PEM blocks of one text,
// the roots that a lookup by hashed name cannot find on this machine and in a
// crafted certificate folder, and which servers https requests then trust,
// each case in a private mount namespace.
#include "casename.h"
#include "childtest.h"
#include "updateserver.h"

#include "service/pemcertificates.h"
#include "service/systemroots.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace Vellora;

namespace {

// A fresh self-signed root as PEM, made by the openssl tool.
QByteArray makeRoot(const QString& name)
{
    const ProgramResult made = runProgramToItsEnd(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), QStringLiteral("/dev/null"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
         QStringLiteral("-days"), QStringLiteral("30")},
        QProcessEnvironment::systemEnvironment(), QDir::tempPath());
    EXPECT_EQ(made.exitCode, 0) << made.standardError.constData();
    EXPECT_TRUE(made.standardOutput.startsWith("-----BEGIN CERTIFICATE-----\n"));
    return made.standardOutput;
}

// Made once per name for the whole program: each costs a key generation.
QByteArray root(const char* name)
{
    static QHash<QString, QByteArray> made;
    const QString key = QString::fromLatin1(name);
    if (!made.contains(key))
        made.insert(key, makeRoot(key));
    return made.value(key);
}

// A certificate as a failure message can show it: its name and the digest of
// its DER encoding, which stands for the encoding in comparisons.
std::string identity(const QSslCertificate& certificate)
{
    return (certificate.subjectInfo(QSslCertificate::CommonName).join(QLatin1Char(',')) + QLatin1Char(' ')
            + QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex()))
        .toStdString();
}

std::string identity(const char* name)
{
    return identity(QSslCertificate(root(name), QSsl::Pem));
}

std::vector<std::string> identities(const QList<QSslCertificate>& certificates)
{
    std::vector<std::string> all;
    for (const QSslCertificate& certificate : certificates)
        all.push_back(identity(certificate));
    return all;
}

std::set<std::string> identitySet(const QList<QSslCertificate>& certificates)
{
    const std::vector<std::string> all = identities(certificates);
    return std::set<std::string>(all.begin(), all.end());
}

// What a caller of pemCertificateBlocks gets after parsing each block.
QList<QSslCertificate> parsedBlocks(const QByteArray& text)
{
    QList<QSslCertificate> certificates;
    for (const QByteArray& block : pemCertificateBlocks(text)) {
        const QSslCertificate certificate = certificateInBlock(block);
        if (!certificate.isNull())
            certificates.append(certificate);
    }
    return certificates;
}

QByteArray replaced(QByteArray text, const QByteArray& before, const QByteArray& after)
{
    return text.replace(before, after);
}

struct PemCase
{
    const char* name;
    QByteArray (*text)(const QByteArray& first, const QByteArray& second);
};

const QByteArray kNoCertificateBlock = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";

const PemCase kPemCases[] = {
    {"two blocks", [](const QByteArray& a, const QByteArray& b) { return a + b; }},
    {"the same block twice", [](const QByteArray& a, const QByteArray&) { return a + a; }},
    {"text around and between blocks",
     [](const QByteArray& a, const QByteArray& b) { return "subject=x\n" + a + "# next\n" + b + "end"; }},
    {"windows line ends", [](const QByteArray& a, const QByteArray& b) { return replaced(a + b, "\n", "\r\n"); }},
    {"spaces after the markers",
     [](const QByteArray& a, const QByteArray& b) { return replaced(a + b, "-----\n", "-----  \n"); }},
    {"no line end after the last block", [](const QByteArray& a, const QByteArray& b) { return a + b.chopped(1); }},
    {"text right after an end marker",
     [](const QByteArray& a, const QByteArray& b) { return a.chopped(1) + "x\n" + b; }},
    {"text right after a begin marker",
     [](const QByteArray& a, const QByteArray& b) {
         return b + replaced(a, "-----BEGIN CERTIFICATE-----", "-----BEGIN CERTIFICATE-----x") + b;
     }},
    {"a body that is no certificate",
     [](const QByteArray& a, const QByteArray& b) { return a + kNoCertificateBlock + b; }},
    {"a body with characters outside base64",
     [](const QByteArray& a, const QByteArray& b) { return replaced(a, "\nM", "\n!M") + b; }},
    {"a begin marker without an end", [](const QByteArray& a, const QByteArray& b) { return a + b.left(100); }},
    {"two certificates in one block",
     [](const QByteArray& a, const QByteArray& b) {
         const QByteArray both = QSslCertificate(a, QSsl::Pem).toDer() + QSslCertificate(b, QSsl::Pem).toDer();
         return "-----BEGIN CERTIFICATE-----\n" + both.toBase64() + "\n-----END CERTIFICATE-----\n";
     }},
    {"a block of another kind",
     [](const QByteArray& a, const QByteArray& b) { return replaced(a, " CERTIFICATE-----", " X509 CRL-----") + b; }},
};

class PemBlocks : public testing::TestWithParam<PemCase>
{
};

TEST_P(PemBlocks, ParseToWhatQtReadsFromTheText)
{
    const QByteArray text = GetParam().text(root("pem-first"), root("pem-second"));
    EXPECT_EQ(identities(parsedBlocks(text)), identities(QSslCertificate::fromData(text, QSsl::Pem)));
}

INSTANTIATE_TEST_SUITE_P(Table, PemBlocks, testing::ValuesIn(kPemCases), CaseNameOf());

// Where Qt looks, and has OpenSSL look up hashed names.
const char* const kCertificateFolders[] = {
    "/etc/ssl/certs/",       "/usr/lib/ssl/certs/", "/usr/share/ssl/",     "/usr/local/ssl/", "/var/ssl/certs/",
    "/usr/local/ssl/certs/", "/etc/openssl/certs/", "/opt/openssl/certs/", "/etc/ssl/",
};

// The roots that the files of lower-case hashed names hold, as Qt reads them.
std::set<std::string> rootsBehindHashedNames()
{
    const QRegularExpression hashedName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]$"));
    QList<QSslCertificate> roots;
    for (const char* path : kCertificateFolders) {
        const QDir folder(QString::fromLatin1(path));
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (hashedName.match(name).hasMatch())
                roots += QSslCertificate::fromPath(folder.filePath(name));
        }
    }
    return identitySet(roots);
}

// Qt's system roots that no hashed name leads to.
std::set<std::string> qtRootsBeyondHashedNames()
{
    std::set<std::string> beyond = identitySet(QSslConfiguration::systemCaCertificates());
    for (const std::string& found : rootsBehindHashedNames())
        beyond.erase(found);
    return beyond;
}

TEST(SystemRoots, BeyondTheLookupAreTheRootsQtGathersThatNoHashedNameHoldsOnThisMachine)
{
    ASSERT_FALSE(QSslConfiguration::systemCaCertificates().isEmpty())
        << "no system roots to compare (the ca-certificates package is missing)";
    ASSERT_FALSE(rootsBehindHashedNames().empty()) << "no hashed names: Qt would load every root itself";
    const QList<QSslCertificate> ours = systemRootsBeyondLookup();
    const std::set<std::string> expected = qtRootsBeyondHashedNames();
    EXPECT_EQ(identitySet(ours), expected);
    EXPECT_EQ(size_t(ours.size()), expected.size()) << "a root gathered more than once";
}

const char* const kFolderRoots[] = {
    "in-the-bundle-only",
    "in-both",
    "after-a-broken-block",
    "as-a-file-only",
    "with-windows-line-ends",
    "in-a-file-of-another-pattern",
    "behind-a-hash-link-only",
    "through-a-link-out-of-the-folder",
    "in-an-upper-case-name",
    "in-a-hidden-file",
    "in-a-subfolder",
    "in-the-last-folder",
    "behind-an-upper-case-hashed-name",
};

void write(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size()) << path.toStdString();
}

void link(const QString& target, const QString& path)
{
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

TEST(SystemRoots, BeyondTheLookupAreTheRootsQtGathersThatNoHashedNameHoldsInACraftedFolder)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    // Made before the mount hides the openssl tool's configuration.
    for (const char* name : kFolderRoots)
        root(name);
    const SmallFileSystem ssl(QStringLiteral("/etc/ssl"), "1m");
    ASSERT_TRUE(ssl.error().isEmpty()) << ssl.error().toStdString();
    const QDir etcSsl(QStringLiteral("/etc/ssl"));
    ASSERT_TRUE(etcSsl.mkpath(QStringLiteral("certs/folder.pem")) && etcSsl.mkpath(QStringLiteral("elsewhere")));
    const QDir certs(etcSsl.filePath(QStringLiteral("certs")));
    const auto at = [&certs](const char* name) { return certs.filePath(QString::fromLatin1(name)); };

    write(at("ca-certificates.crt"), root("in-the-bundle-only") + root("in-both") + root("after-a-broken-block"));
    write(at("single.pem"), root("as-a-file-only"));
    write(at("in-both.pem"), root("in-both"));
    write(at("broken.pem"), kNoCertificateBlock + root("after-a-broken-block") + root("after-a-broken-block").left(90));
    write(at("crlf.crt"), replaced(root("with-windows-line-ends"), "\n", "\r\n"));
    write(at("other-pattern.cer"), root("in-a-file-of-another-pattern"));
    write(at("hash-only"), root("behind-a-hash-link-only"));
    link(QStringLiteral("hash-only"), at("1a2b3c4d.0"));
    link(QStringLiteral("single.pem"), at("9f8e7d6c.0"));
    link(QStringLiteral("single.pem"), at("link-to-single.pem"));
    write(etcSsl.filePath(QStringLiteral("elsewhere/outside.txt")), root("through-a-link-out-of-the-folder"));
    link(etcSsl.filePath(QStringLiteral("elsewhere/outside.txt")), at("outside.pem"));
    link(QStringLiteral("missing.pem"), at("dangling.pem"));
    write(at("UPPER.PEM"), root("in-an-upper-case-name"));
    write(at(".hidden.pem"), root("in-a-hidden-file"));
    write(at("folder.pem/inner.pem"), root("in-a-subfolder"));
    write(etcSsl.filePath(QStringLiteral("direct.crt")), root("in-the-last-folder"));
    // OpenSSL looks up lower-case hashed names only.
    write(at("upper-hashed.pem"), root("behind-an-upper-case-hashed-name"));
    link(QStringLiteral("upper-hashed.pem"), at("ABCDEF01.0"));

    const QList<QSslCertificate> ours = systemRootsBeyondLookup();
    const std::set<std::string> expected = qtRootsBeyondHashedNames();
    EXPECT_EQ(identitySet(ours), expected);
    EXPECT_EQ(size_t(ours.size()), expected.size()) << "a root gathered more than once";
    // What the folder shows, beyond agreeing with Qt: each root in our list
    // once, or not at all (found by the lookup, or not trusted).
    const std::vector<std::string> ourRoots = identities(ours);
    const auto timesGathered = [&ourRoots](const char* name) {
        return std::count(ourRoots.begin(), ourRoots.end(), identity(name));
    };
    for (const char* beyond : {"in-the-bundle-only", "in-both", "after-a-broken-block", "with-windows-line-ends",
                               "through-a-link-out-of-the-folder", "in-the-last-folder", "in-an-upper-case-name",
                               "behind-an-upper-case-hashed-name"})
        EXPECT_EQ(timesGathered(beyond), 1) << beyond;
    for (const char* notBeyond : {"as-a-file-only", "behind-a-hash-link-only", "in-a-file-of-another-pattern",
                                  "in-a-hidden-file", "in-a-subfolder"})
        EXPECT_EQ(timesGathered(notBeyond), 0) << notBeyond;
}

// The subject hash of a PEM certificate, its hashed name without the ".0".
QString subjectHash(const QByteArray& pem)
{
    QTemporaryDir directory;
    const QString file = directory.filePath(QStringLiteral("root.pem"));
    write(file, pem);
    const ProgramResult hashed = runProgramToItsEnd(QStringLiteral("openssl"), {"x509", "-noout", "-hash", "-in", file},
                                                    QProcessEnvironment::systemEnvironment(), directory.path());
    EXPECT_EQ(hashed.exitCode, 0) << hashed.standardError.constData();
    return QString::fromLatin1(hashed.standardOutput.trimmed());
}

// What a case lays out in /etc/ssl/certs, from the roots and their hashed names.
struct Roots
{
    QByteArray server;  // the https server's
    QByteArray other;   // a system root that vouches for nobody here
    QString serverHash;
    QString otherHash;
};

// A system folder as update-ca-certificates leaves it, with root at its side.
void systemFolderWith(const QDir& certs, const Roots& roots, const QByteArray& bundledRoot)
{
    write(certs.filePath(QStringLiteral("other.pem")), roots.other);
    link(QStringLiteral("other.pem"), certs.filePath(roots.otherHash + QStringLiteral(".0")));
    write(certs.filePath(QStringLiteral("ca-certificates.crt")), roots.other + bundledRoot);
}

struct TrustCase
{
    const char* name;
    void (*layOut)(const QDir& certs, const Roots& roots);
    bool ownRootIsTheServers;  // else the program's own root is one that vouches for nobody here
    bool trusted;
};

const TrustCase kTrustCases[] = {
    {"server root in the system bundle only",
     [](const QDir& certs, const Roots& roots) { systemFolderWith(certs, roots, roots.server); }, false, true},
    {"server root behind a hashed name only",
     [](const QDir& certs, const Roots& roots) {
         systemFolderWith(certs, roots, QByteArray());
         write(certs.filePath(QStringLiteral("server-root")), roots.server);
         link(QStringLiteral("server-root"), certs.filePath(roots.serverHash + QStringLiteral(".0")));
     },
     false, true},
    {"no hashed names, server root in the bundle",
     [](const QDir& certs, const Roots& roots) {
         write(certs.filePath(QStringLiteral("ca-certificates.crt")), roots.other + roots.server);
     },
     false, true},
    {"server root compiled in, beside the system roots",
     [](const QDir& certs, const Roots& roots) { systemFolderWith(certs, roots, QByteArray()); }, true, true},
    {"server root compiled in, no system roots", [](const QDir&, const Roots&) {}, true, true},
    {"server root unknown", [](const QDir& certs, const Roots& roots) { systemFolderWith(certs, roots, {}); }, false,
     false},
    {"server root unknown, no system roots", [](const QDir&, const Roots&) {}, false, false},
};

class Trust : public testing::TestWithParam<TrustCase>
{
};

// Qt decides once per process how it finds the system's roots: each case
// runs in a process of its own.
TEST_P(Trust, DecidesWhichServersHttpsRequestsReach)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    const TrustCase& c = GetParam();
    // Started, and every root made, before the mount hides the openssl
    // tool's configuration.
    UpdateServer server;
    QFile serverRoot(server.caCertificateFile());
    ASSERT_TRUE(serverRoot.open(QIODevice::ReadOnly));
    Roots roots{serverRoot.readAll(), root("system-root-of-nobody-here"), QString(), QString()};
    roots.serverHash = subjectHash(roots.server);
    roots.otherHash = subjectHash(roots.other);
    const QByteArray ownRoot = c.ownRootIsTheServers ? roots.server : root("own-root-of-nobody-here");

    const SmallFileSystem ssl(QStringLiteral("/etc/ssl"), "1m");
    ASSERT_TRUE(ssl.error().isEmpty()) << ssl.error().toStdString();
    ASSERT_TRUE(QDir(QStringLiteral("/etc/ssl")).mkpath(QStringLiteral("certs")));
    c.layOut(QDir(QStringLiteral("/etc/ssl/certs")), roots);
    // Qt decides at its first certificate object, from the folders as they
    // are now: the own root goes in as DER, not yet an object.
    trustSystemRootsAnd(pemCertificateBlocks(ownRoot).value(0));

    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(server.httpsUrl() + QStringLiteral("/"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(testDeadlineMs()));
    if (c.trusted) {
        EXPECT_NE(reply->error(), QNetworkReply::SslHandshakeFailedError) << reply->errorString().toStdString();
        EXPECT_TRUE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) << "no answer came";
    } else {
        EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError) << reply->errorString().toStdString();
    }
    delete reply;
}

INSTANTIATE_TEST_SUITE_P(Table, Trust, testing::ValuesIn(kTrustCases), CaseNameOf());

}  // namespace
