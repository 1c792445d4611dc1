// The system's roots, each distinct one parsed once, against Qt's own
// gathering: the PEM blocks of one text, the roots of this machine, and a
// crafted certificate folder in a private mount namespace.
#include "casename.h"
#include "childtest.h"

#include "service/pemcertificates.h"
#include "service/systemroots.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSslCertificate>
#include <QSslConfiguration>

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

TEST(SystemRoots, AreTheRootsQtGathersOnThisMachine)
{
    const std::set<std::string> qtRoots = identitySet(QSslConfiguration::systemCaCertificates());
    ASSERT_FALSE(qtRoots.empty()) << "no system roots to compare (the ca-certificates package is missing)";
    const QList<QSslCertificate> ours = systemRootCertificates();
    EXPECT_EQ(identitySet(ours), qtRoots);
    EXPECT_EQ(ours.size(), qtRoots.size()) << "a root gathered more than once";
}

const char* const kFolderRoots[] = {
    "in-the-bundle-only",      "in-both",
    "after-a-broken-block",    "as-a-file-only",
    "with-windows-line-ends",  "in-a-file-of-another-pattern",
    "behind-a-hash-link-only", "through-a-link-out-of-the-folder",
    "in-an-upper-case-name",   "in-a-hidden-file",
    "in-a-subfolder",          "in-the-last-folder",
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

TEST(SystemRoots, AreTheRootsQtGathersFromACraftedFolder)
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

    const QList<QSslCertificate> ours = systemRootCertificates();
    const std::set<std::string> qtRoots = identitySet(QSslConfiguration::systemCaCertificates());
    EXPECT_EQ(identitySet(ours), qtRoots);
    EXPECT_EQ(ours.size(), qtRoots.size()) << "a root gathered more than once";
    // What the folder shows, beyond agreeing with Qt: each root in our list
    // once, or not at all.
    const std::vector<std::string> ourRoots = identities(ours);
    const auto timesGathered = [&ourRoots](const char* name) {
        return std::count(ourRoots.begin(), ourRoots.end(), identity(name));
    };
    for (const char* trusted :
         {"in-the-bundle-only", "as-a-file-only", "in-both", "after-a-broken-block", "with-windows-line-ends",
          "through-a-link-out-of-the-folder", "in-the-last-folder", "in-an-upper-case-name"})
        EXPECT_EQ(timesGathered(trusted), 1) << trusted;
    for (const char* untrusted :
         {"in-a-file-of-another-pattern", "behind-a-hash-link-only", "in-a-hidden-file", "in-a-subfolder"})
        EXPECT_EQ(timesGathered(untrusted), 0) << untrusted;
}

}  // namespace
