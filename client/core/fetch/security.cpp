#include "fetch/security.h"

#include "run/logging.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <functional>
#include <memory>
#include <mutex>

// The key resource lives in a static library; registering it by hand keeps the
// linker from dropping it. Qt's macro must stand outside any namespace.
static bool registerSignatureResource()
{
    Q_INIT_RESOURCE(signature);
    return true;
}

namespace Vellora {
namespace {

// Large enough that the cost of each read vanishes beside the digest's, small
// enough to stay in the CPU's cache and keep memory flat for any file size.
constexpr qint64 kReadBlockSize = 256 * 1024;
// Far above any PEM public key; a key file beyond it is not one.
constexpr qint64 kMaxPublicKeySize = 64 * 1024;
const char kCompiledInPublicKey[] = ":/signature/public.key";

// Empties OpenSSL's per-thread error queue however the function returns, so
// that a failed check leaves nothing behind for the next OpenSSL caller.
class ClearOpenSslErrorsOnExit
{
public:
    ClearOpenSslErrorsOnExit() = default;
    ClearOpenSslErrorsOnExit(const ClearOpenSslErrorsOnExit&) = delete;
    ClearOpenSslErrorsOnExit& operator=(const ClearOpenSslErrorsOnExit&) = delete;
    ~ClearOpenSslErrorsOnExit() { ERR_clear_error(); }
};

template <typename T, void (*release)(T*)>
struct OpenSslRelease
{
    void operator()(T* object) const { release(object); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslRelease<EVP_MD_CTX, EVP_MD_CTX_free>>;
using KeyObject = std::unique_ptr<EVP_PKEY, OpenSslRelease<EVP_PKEY, EVP_PKEY_free>>;
using MemoryBio = std::unique_ptr<BIO, OpenSslRelease<BIO, BIO_free_all>>;

// EVP_DigestUpdate or EVP_DigestVerifyUpdate.
using DigestUpdate = int (*)(EVP_MD_CTX*, const void*, size_t);

// Feeds the rest of the open file to the context in blocks of at most
// kReadBlockSize bytes. False when a read or an update fails.
bool feedFile(QFile& file, EVP_MD_CTX* context, DigestUpdate update)
{
    // Left uninitialised: zeroing it cost more than hashing a small package.
    const std::unique_ptr<char[]> buffer(new char[kReadBlockSize]);
    for (;;) {
        const qint64 count = file.read(buffer.get(), kReadBlockSize);
        if (count == 0)
            return true;
        if (count < 0 || update(context, buffer.get(), static_cast<size_t>(count)) != 1)
            return false;
    }
}

const EVP_MD* digestNamed(const QString& algorithm)
{
    static const struct
    {
        const char* name;
        const EVP_MD* (*digest)();
    } kDigests[] = {
        {"md5", EVP_md5},       {"sha1", EVP_sha1},     {"sha224", EVP_sha224},
        {"sha256", EVP_sha256}, {"sha384", EVP_sha384}, {"sha512", EVP_sha512},
    };
    for (const auto& entry : kDigests) {
        if (algorithm == QLatin1String(entry.name))
            return entry.digest();
    }
    return EVP_sha1();
}

QString lowerHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

bool sameChecksum(const QString& computed, const QString& expected)
{
    return computed.toLower() == expected.toLower();
}

// A key file that cannot be used fails every check; the callers only log
// that the check failed, so the file's own trouble is named here.
QByteArray unusableKeyFile(const QString& publicKeyFile, const QString& reason)
{
    Logging() << "ERROR: Public key file" << publicKeyFile << "cannot be used:" << reason;
    return QByteArray();
}

// The PEM text of the key: the named file, else the compiled-in key.
// Empty when it cannot be read.
QByteArray readPublicKey(const QString& publicKeyFile)
{
    static const bool resourceRegistered = registerSignatureResource();
    Q_UNUSED(resourceRegistered);
    QFile source(publicKeyFile.isEmpty() ? QString::fromLatin1(kCompiledInPublicKey) : publicKeyFile);
    if (!source.open(QIODevice::ReadOnly))
        return unusableKeyFile(source.fileName(), source.errorString());
    const QByteArray pem = source.read(kMaxPublicKeySize + 1);
    if (pem.size() > kMaxPublicKeySize)
        return unusableKeyFile(source.fileName(), QStringLiteral("larger than any public key"));
    return pem;
}

// A public key never asks for a pass phrase; refusing one keeps OpenSSL from
// prompting on the terminal for an encrypted block.
int refusePassPhrase(char*, int, int, void*)
{
    return 0;
}

KeyObject parsePublicKey(const QByteArray& pem)
{
    if (pem.isEmpty())
        return KeyObject();
    MemoryBio bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    if (!bio)
        return KeyObject();
    return KeyObject(PEM_read_bio_PUBKEY(bio.get(), nullptr, refusePassPhrase, nullptr));
}

// Parsing a key costs more than checking a small reply with it, and a run
// checks every reply and package against the same key: the key last parsed is
// kept, known by its PEM text.
std::shared_ptr<EVP_PKEY> publicKeyOf(const QByteArray& pem)
{
    static std::mutex mutex;
    static QByteArray parsedPem;
    static std::shared_ptr<EVP_PKEY> parsed;
    const std::lock_guard<std::mutex> lock(mutex);
    if (pem != parsedPem) {
        parsed = std::shared_ptr<EVP_PKEY>(parsePublicKey(pem).release(), EVP_PKEY_free);
        parsedPem = pem;
    }
    return parsed;
}

// Checks the signature over whatever feed hands the started verification.
bool verifySignatureOver(const QByteArray& signature, const QString& publicKeyFile,
                         const std::function<bool(EVP_MD_CTX*)>& feed)
{
    ClearOpenSslErrorsOnExit clearErrors;
    // fromHex skips non-digits and reads an odd count as if a 0 led.
    const QByteArray signatureBytes = QByteArray::fromHex(signature);
    // The digest follows from the key source: SHA-1 for the compiled-in key.
    const EVP_MD* digest = publicKeyFile.isEmpty() ? EVP_sha1() : EVP_sha512();

    const std::shared_ptr<EVP_PKEY> key = publicKeyOf(readPublicKey(publicKeyFile));
    DigestContext context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1)
        return false;
    if (!feed(context.get()))
        return false;
    return EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signatureBytes.constData()),
                                 static_cast<size_t>(signatureBytes.size()))
           == 1;
}

}  // namespace

// A digest taken piecewise; a failed step leaves it without a result.
class Digest
{
public:
    explicit Digest(const QString& algorithm) : context(EVP_MD_CTX_new())
    {
        usable = context && EVP_DigestInit_ex(context.get(), digestNamed(algorithm), nullptr) == 1;
    }

    void add(const QByteArray& bytes)
    {
        usable = usable && EVP_DigestUpdate(context.get(), bytes.constData(), static_cast<size_t>(bytes.size())) == 1;
    }
    void addFile(QFile& file) { usable = usable && feedFile(file, context.get(), EVP_DigestUpdate); }

    // Lower-case hexadecimal; empty after a failed step.
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!usable || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
            return QString();
        return lowerHex(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)));
    }

private:
    DigestContext context;
    bool usable = false;
};

namespace {

QString checksumOfRest(QFile& data, const QString& algorithm)
{
    Digest digest(algorithm);
    digest.addFile(data);
    return digest.hex();
}

}  // namespace

ChecksumCheck::ChecksumCheck(const QString& checksum, const QString& algorithm)
    : expected(checksum), digest(std::make_unique<Digest>(algorithm.toLower()))
{}

ChecksumCheck::~ChecksumCheck() = default;

void ChecksumCheck::add(const QByteArray& bytes)
{
    ClearOpenSslErrorsOnExit clearErrors;
    digest->add(bytes);
}

bool ChecksumCheck::matches()
{
    ClearOpenSslErrorsOnExit clearErrors;
    return sameChecksum(digest->hex(), expected);
}

QString Security::generateChecksum(const QString& file, const QString& algorithm)
{
    ClearOpenSslErrorsOnExit clearErrors;
    // An empty name names no file; asking QFile would only add a warning.
    // Unbuffered: each block goes straight from the kernel to the digest.
    QFile source(file);
    if (file.isEmpty() || !source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    return checksumOfRest(source, algorithm);
}

bool Security::validateChecksum(const QString& file, const QString& checksum, const QString& algorithm)
{
    return sameChecksum(generateChecksum(file, algorithm.toLower()), checksum);
}

bool Security::validateChecksum(QFile& data, const QString& checksum, const QString& algorithm)
{
    ClearOpenSslErrorsOnExit clearErrors;
    return sameChecksum(checksumOfRest(data, algorithm.toLower()), checksum);
}

QString Security::generateChecksum(const QString& file)
{
    // Through OpenSSL, which uses the CPU's SHA instructions where it has them.
    return generateChecksum(file, QStringLiteral("sha1"));
}

bool Security::validateChecksum(const QString& file, const QString& checksum)
{
    return sameChecksum(generateChecksum(file), checksum);
}

QString Security::generateChecksumData(const QByteArray& data)
{
    return lowerHex(QCryptographicHash::hash(data, QCryptographicHash::Sha1));
}

bool Security::validateChecksumData(const QByteArray& data, const QString& checksum)
{
    return sameChecksum(generateChecksumData(data), checksum);
}

bool Security::verfiySignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyFile)
{
    return verifySignatureOver(signature, publicKeyFile, [&data](EVP_MD_CTX* context) {
        return EVP_DigestVerifyUpdate(context, data.constData(), static_cast<size_t>(data.size())) == 1;
    });
}

bool Security::verfiySignature(QFile& data, const QByteArray& signature, const QString& publicKeyFile)
{
    return verifySignatureOver(signature, publicKeyFile, [&data](EVP_MD_CTX* context) {
        return feedFile(data, context, EVP_DigestVerifyUpdate);
    });
}

}  // namespace Vellora
