#include "security.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <functional>
#include <memory>

// The key resource lives in a static library; registering it by hand keeps the
// linker from dropping it. Qt's macro must stand outside any namespace.
static bool registerSignatureResource()
{
    Q_INIT_RESOURCE(signature);
    return true;
}

namespace Vellora {
namespace {

constexpr qint64 kReadChunkSize = 8192;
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

// Hands the file's bytes to consume in pieces of at most kReadChunkSize bytes.
// False when the file cannot be opened, a read fails or consume refuses.
bool readInChunks(const QString& fileName, const std::function<bool(const char*, qint64)>& consume)
{
    // An empty name names no file; asking QFile would only add a warning.
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    char buffer[kReadChunkSize];
    for (;;) {
        const qint64 count = file.read(buffer, kReadChunkSize);
        if (count == 0)
            return true;
        if (count < 0 || !consume(buffer, count))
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

// The PEM text of the key: the named file, else the compiled-in key.
// Empty when it cannot be read.
QByteArray readPublicKey(const QString& publicKeyFile)
{
    static const bool resourceRegistered = registerSignatureResource();
    Q_UNUSED(resourceRegistered);
    QFile source(publicKeyFile.isEmpty() ? QString::fromLatin1(kCompiledInPublicKey) : publicKeyFile);
    if (!source.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray pem = source.read(kMaxPublicKeySize + 1);
    return pem.size() > kMaxPublicKeySize ? QByteArray() : pem;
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

}  // namespace

QString Security::generateChecksum(const QString& file, const QString& algorithm)
{
    ClearOpenSslErrorsOnExit clearErrors;
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), digestNamed(algorithm), nullptr) != 1)
        return QString();
    const bool read = readInChunks(file, [&context](const char* bytes, qint64 count) {
        return EVP_DigestUpdate(context.get(), bytes, static_cast<size_t>(count)) == 1;
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!read || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return QString();
    return lowerHex(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)));
}

bool Security::validateChecksum(const QString& file, const QString& checksum, const QString& algorithm)
{
    return sameChecksum(generateChecksum(file, algorithm.toLower()), checksum);
}

QString Security::generateChecksum(const QString& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const bool read = readInChunks(file, [&hash](const char* bytes, qint64 count) {
        hash.addData(bytes, static_cast<int>(count));
        return true;
    });
    return read ? lowerHex(hash.result()) : QString();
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
    ClearOpenSslErrorsOnExit clearErrors;
    // fromHex skips non-digits and reads an odd count as if a 0 led.
    const QByteArray signatureBytes = QByteArray::fromHex(signature);
    // The digest follows from the key source: SHA-1 for the compiled-in key.
    const EVP_MD* digest = publicKeyFile.isEmpty() ? EVP_sha1() : EVP_sha512();

    const KeyObject key = parsePublicKey(readPublicKey(publicKeyFile));
    DigestContext context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1)
        return false;
    if (EVP_DigestVerifyUpdate(context.get(), data.constData(), static_cast<size_t>(data.size())) != 1)
        return false;
    return EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signatureBytes.constData()),
                                 static_cast<size_t>(signatureBytes.size())) == 1;
}

}  // namespace Vellora
