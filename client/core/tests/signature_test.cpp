// Signature checks, with signatures made by the openssl tool from the build's
// own key pair.
#include "fetch/security.h"
#include "testdeadline.h"

#include "casename.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <openssl/err.h>

#include <gtest/gtest.h>

#include <functional>

// Qt's macro must stand outside any namespace.
static void registerSignatureResource()
{
    // The macro declares the resource's init function in whatever scope it is used, so inside the
    // unnamed namespace below it would name a function that nobody defines. CompiledInKey calls
    // this before it opens the resource path itself.
    Q_INIT_RESOURCE(signature);
}

using Vellora::Security;

namespace {

// Both are paths of key files, not key texts: they go to the openssl tool as arguments and to
// QFile as names. The private path is empty when the build was given a release key, and each test
// that has to sign something skips then.
const QString kBuildPrivateKey = QStringLiteral(VE_TEST_PRIVATE_KEY);
const QString kBuildPublicKey = QStringLiteral(VE_TEST_PUBLIC_KEY);
// The "0" in the status matters: the case "tampered data, key file" turns each '0' into '1', and
// without one it would present the data unchanged and the check would pass.
const QByteArray kData = QByteArrayLiteral("<reply><status>0</status></reply>\n");

// Owns a temporary directory that goes away with the object, so the paths it returns are good only
// while it lives. The methods use fixed file names: a second call with the same name replaces the
// earlier file.
class TestFiles
{
public:
    TestFiles()
    {
        if (!m_dir.isValid())
            ADD_FAILURE() << "no temporary directory";
    }

    QString write(const QString& name, const QByteArray& contents) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // WriteOnly truncates, so writing to a name again leaves nothing of a longer old content;
        // the KeyFile test swaps keys this way. The file is closed, and so flushed, on return,
        // before a caller uses the path. ADD_FAILURE is used because the ASSERT macros need a
        // function that returns void.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The openssl tool's signature of data, as lower-case hex.
    QByteArray sign(const QByteArray& data, const QString& privateKey, const char* digest) const
    {
        const QString input = write(QStringLiteral("to-sign"), data);
        const QString output = path(QStringLiteral("signature"));
        // For "sha1" this runs "openssl dgst -sha1 -sign <key> -out signature to-sign". The tool
        // writes raw signature bytes, which are turned into hex below.
        openssl({QStringLiteral("dgst"), QLatin1Char('-') + QString::fromLatin1(digest), QStringLiteral("-sign"),
                 privateKey, QStringLiteral("-out"), output, input});
        QFile signature(output);
        // An output that cannot be opened gives an empty array, which the parameterised test
        // catches with its ASSERT before it runs the check.
        return signature.open(QIODevice::ReadOnly) ? signature.readAll().toHex() : QByteArray();
    }

    // A key pair of its own: the public half is a key that signed nothing here.
    QString otherPublicKey() const
    {
        // Each call makes a new pair under the same two names, so a path from an earlier call then
        // holds the newer key.
        const QString privateKey = path(QStringLiteral("other-private.pem"));
        const QString publicKey = path(QStringLiteral("other-public.pem"));
        openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"),
                 privateKey});
        openssl({QStringLiteral("pkey"), QStringLiteral("-in"), privateKey, QStringLiteral("-pubout"),
                 QStringLiteral("-out"), publicKey});
        return publicKey;
    }

private:
    void openssl(const QStringList& arguments) const
    {
        const ProgramResult result =
            runProgram(QStringLiteral("openssl"), arguments, QProcessEnvironment::systemEnvironment(), m_dir.path(),
                       testDeadlineMs());
        // Not fatal: the caller goes on and still returns its path or signature after a failed
        // run, with the tool's error text in the test's output.
        EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    }

    QTemporaryDir m_dir;
};

QByteArray withBlankAfterEverySecondDigit(const QByteArray& hex)
{
    QByteArray spaced;
    // "a1b2c3" becomes "a1 b2 c3 ", with a blank after the last pair too.
    for (int i = 0; i < hex.size(); i += 2)
        spaced += hex.mid(i, 2) + ' ';
    return spaced;
}

QByteArray flipLastDigit(QByteArray hex)
{
    // The new digit differs from the old one in every case: "3f" becomes "30" and "a0" becomes
    // "a1". The array must not be empty, since the last index would be -1.
    hex[hex.size() - 1] = hex.endsWith('0') ? '1' : '0';
    return hex;
}

// Which key a case checks against. Signature::keyFile() turns it into the path handed to the
// check, making the file first where one is needed.
enum class Key
{
    CompiledIn,
    BuildKeyFile,
    OtherKeyFile,
    TextFile,
    PublicKeyDer,
    PrivateKeyPem,
    EndlessFile,
    MissingFile
};

// One row of the table. The signature is made over kData as it stands; presentSignature and
// presentData alter the two only afterwards, so a row can spoil either one without the other.
struct SignatureCase
{
    const char* name;
    Key key;
    // Named as the openssl tool's option without its dash: "sha512" becomes "-sha512".
    const char* signingDigest;
    std::function<QByteArray(const QByteArray& hex)> presentSignature;
    std::function<QByteArray(const QByteArray& data)> presentData;
    // Expected of both overloads, the one that takes bytes and the one that takes a file.
    bool valid;
};

// GoogleTest finds this by the argument's type and shows the name in messages instead of a dump of
// the struct's bytes.
void PrintTo(const SignatureCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray unchanged(const QByteArray& bytes)
{
    return bytes;
}

// The compiled-in key goes with SHA-1 and a key file with SHA-512; the second and fourth rows show
// that the other pairing is refused. Every other row that expects false signs with the digest that
// fits its key, so only the change it is named after can make the check fail. Keep to that in new
// rows: a wrong digest would let them pass for the wrong reason.
const SignatureCase kSignatureCases[] = {
    {"compiled-in key, SHA-1 signature", Key::CompiledIn, "sha1", unchanged, unchanged, true},
    {"compiled-in key, SHA-512 signature", Key::CompiledIn, "sha512", unchanged, unchanged, false},
    {"key file, SHA-512 signature", Key::BuildKeyFile, "sha512", unchanged, unchanged, true},
    {"key file, SHA-1 signature", Key::BuildKeyFile, "sha1", unchanged, unchanged, false},
    {"upper-case hex", Key::CompiledIn, "sha1", [](const QByteArray& hex) { return hex.toUpper(); }, unchanged, true},
    {"blank after every second digit", Key::CompiledIn, "sha1", withBlankAfterEverySecondDigit, unchanged, true},
    {"line breaks and junk between digits", Key::BuildKeyFile, "sha512",
     [](const QByteArray& hex) { return "\n" + hex.left(100) + "\r\nzz-\t" + hex.mid(100) + "\n"; }, unchanged, true},
    {"tampered data", Key::CompiledIn, "sha1", unchanged, [](const QByteArray& data) { return data + ' '; }, false},
    {"tampered data, key file", Key::BuildKeyFile, "sha512", unchanged,
     [](const QByteArray& data) { return QByteArray(data).replace('0', '1'); }, false},
    {"tampered signature", Key::CompiledIn, "sha1", flipLastDigit, unchanged, false},
    // The last digit: hex is read in pairs from the end, so a dropped leading
    // "0" would leave the same number.
    {"digit dropped", Key::BuildKeyFile, "sha512", [](const QByteArray& hex) { return hex.chopped(1); }, unchanged,
     false},
    {"signature cut short", Key::CompiledIn, "sha1", [](const QByteArray& hex) { return hex.left(hex.size() / 2); },
     unchanged, false},
    {"empty signature", Key::CompiledIn, "sha1", [](const QByteArray&) { return QByteArray(); }, unchanged, false},
    {"no hex digit at all", Key::BuildKeyFile, "sha512", [](const QByteArray&) { return QByteArray("xyz - ?"); },
     unchanged, false},
    {"wrong key", Key::OtherKeyFile, "sha512", unchanged, unchanged, false},
    {"key file that is not PEM", Key::TextFile, "sha512", unchanged, unchanged, false},
    {"key file holding DER", Key::PublicKeyDer, "sha512", unchanged, unchanged, false},
    {"private key file", Key::PrivateKeyPem, "sha512", unchanged, unchanged, false},
    {"endless key file", Key::EndlessFile, "sha512", unchanged, unchanged, false},
    {"missing key file", Key::MissingFile, "sha512", unchanged, unchanged, false},
};

class Signature : public testing::TestWithParam<SignatureCase>
{
protected:
    // The -pk argument for the case; empty for the compiled-in key.
    QString keyFile(Key key)
    {
        // There is no default label, so a compiler that warns about switches can point out a new
        // Key without a case.
        switch (key) {
        case Key::CompiledIn:
            return QString();
        case Key::BuildKeyFile:
            return kBuildPublicKey;
        case Key::OtherKeyFile:
            return m_files.otherPublicKey();
        case Key::TextFile:
            return m_files.write(QStringLiteral("key.txt"), "this is no key\n");
        // The build's own public key in another encoding: dropping the "-----" lines and decoding
        // the joined base64 lines gives the DER bytes. The key would fit the signature, so a
        // refusal comes from the format alone.
        case Key::PublicKeyDer: {
            QFile pem(kBuildPublicKey);
            EXPECT_TRUE(pem.open(QIODevice::ReadOnly));
            QByteArray base64;
            for (const QByteArray& line : pem.readAll().split('\n')) {
                if (!line.startsWith("-----"))
                    base64 += line;
            }
            return m_files.write(QStringLiteral("key.der"), QByteArray::fromBase64(base64));
        }
        case Key::PrivateKeyPem:
            return kBuildPrivateKey;
        // Reading this device never reaches an end, so the row passes only if the check stops
        // reading by itself.
        case Key::EndlessFile:
            return QStringLiteral("/dev/zero");
        // Only the path is made; nothing writes this name into the case's new directory.
        case Key::MissingFile:
            return m_files.path(QStringLiteral("missing.pem"));
        }
        // No enumerator gets here; it gives the function a return value on the path after the
        // switch.
        return QString();
    }

    TestFiles m_files;
};

TEST_P(Signature, GivesTheExpectedResultAndLeavesNoOpenSslError)
{
    const SignatureCase& c = GetParam();
    // Has to come before sign(), which would hand the tool an empty key path and report a failure
    // instead of a skip.
    if (kBuildPrivateKey.isEmpty())
        GTEST_SKIP() << "the build was given a release key; there is no private half to sign with";
    const QByteArray signature = m_files.sign(kData, kBuildPrivateKey, c.signingDigest);
    ASSERT_FALSE(signature.isEmpty());
    const QString publicKeyFile = keyFile(c.key);
    const QByteArray data = c.presentData(kData);
    const QByteArray presented = c.presentSignature(signature);

    // The same data, signature and key go through both overloads, so the two cannot drift apart in
    // any row.
    EXPECT_EQ(Security::verfiySignature(data, presented, publicKeyFile), c.valid);
    // Peeking leaves the queue as it is, and 0 means it is empty. An error left behind by a
    // refused check would later look like the failure of some unrelated OpenSSL call on this
    // thread. The signing ran in another process and adds nothing here.
    EXPECT_EQ(ERR_peek_error(), 0UL);
    QFile file(m_files.write(QStringLiteral("data"), data));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Security::verfiySignature(file, presented, publicKeyFile), c.valid) << "read from a file";
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

INSTANTIATE_TEST_SUITE_P(Cases, Signature, testing::ValuesIn(kSignatureCases), CaseNameOf());

// A file is read from where it stands, and one that cannot be read fails the
// check however good its signature.
TEST(FileSignature, CoversTheRestOfTheFileAndFailsWhenItCannotBeRead)
{
    if (kBuildPrivateKey.isEmpty())
        GTEST_SKIP() << "the build was given a release key; there is no private half to sign with";
    TestFiles files;
    const QByteArray signature = files.sign(kData, kBuildPrivateKey, "sha1");
    // "header" is six bytes long and not covered by the signature, so seek(6) below puts the file
    // at the first signed byte.
    QFile file(files.write(QStringLiteral("data"), "header" + kData));

    // The file exists and its signature is good for the data part, but it was never opened.
    EXPECT_FALSE(Security::verfiySignature(file, signature, QString())) << "not open";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(6));
    // A check that went back to the start would take in "header" as well and fail here.
    EXPECT_TRUE(Security::verfiySignature(file, signature, QString()));
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

// The key file is read for every check: a key changed during a run counts from
// the next check on.
TEST(KeyFile, ChangedBetweenChecksIsTheKeyOfTheNextCheck)
{
    if (kBuildPrivateKey.isEmpty())
        GTEST_SKIP() << "the build was given a release key; there is no private half to sign with";
    TestFiles files;
    const QByteArray signature = files.sign(kData, kBuildPrivateKey, "sha512");
    // Both keys are read into memory first, so that their texts can take turns under one path
    // below.
    QFile buildKey(kBuildPublicKey);
    ASSERT_TRUE(buildKey.open(QIODevice::ReadOnly));
    const QByteArray buildKeyPem = buildKey.readAll();
    QFile otherKey(files.otherPublicKey());
    ASSERT_TRUE(otherKey.open(QIODevice::ReadOnly));
    const QByteArray otherKeyPem = otherKey.readAll();

    // The path stays the same for all three checks and only the content changes. A key remembered
    // by path would wrongly pass the second check, or fail the third if it was the other key that
    // was remembered.
    const QString keyFile = files.write(QStringLiteral("key.pem"), buildKeyPem);
    EXPECT_TRUE(Security::verfiySignature(kData, signature, keyFile));
    files.write(QStringLiteral("key.pem"), otherKeyPem);
    EXPECT_FALSE(Security::verfiySignature(kData, signature, keyFile));
    files.write(QStringLiteral("key.pem"), buildKeyPem);
    EXPECT_TRUE(Security::verfiySignature(kData, signature, keyFile));
}

// The compiled-in key is the build's public key, byte for byte.
TEST(CompiledInKey, IsTheBuildsPublicKey)
{
    registerSignatureResource();
    QFile compiledIn(QStringLiteral(":/signature/public.key"));
    ASSERT_TRUE(compiledIn.open(QIODevice::ReadOnly));
    QFile built(kBuildPublicKey);
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    EXPECT_EQ(compiledIn.readAll(), built.readAll());
}

}  // namespace
