#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

namespace Vellora {

class Digest;

// The check Security::validateChecksum makes of a file, made of bytes handed
// over as they pass: a body is checked while it is written, not read back.
class ChecksumCheck
{
public:
    // The same names and comparison as validateChecksum.
    ChecksumCheck(const QString& checksum, const QString& algorithm);
    ~ChecksumCheck();
    ChecksumCheck(const ChecksumCheck&) = delete;
    ChecksumCheck& operator=(const ChecksumCheck&) = delete;

    void add(const QByteArray& bytes);
    // Once, after the last bytes.
    bool matches();

private:
    QString expected;
    std::unique_ptr<Digest> digest;
};

// Checksums as lower-case hexadecimal text and RSA signature checks; no state.
// Files are hashed piecewise, so a package of any size needs little memory.
class Security
{
public:
    // Digest by name: "md5", "sha1", "sha224", "sha256", "sha384", "sha512",
    // compared case-sensitively; any other name gives SHA-1. Empty when the
    // file cannot be read.
    static QString generateChecksum(const QString& file, const QString& algorithm);
    // Here the algorithm name is lower-cased first; the checksums are compared
    // without regard to letter case and without trimming.
    static bool validateChecksum(const QString& file, const QString& checksum, const QString& algorithm);
    // The same over the rest of an open file, read in blocks.
    static bool validateChecksum(QFile& data, const QString& checksum, const QString& algorithm);

    static QString generateChecksum(const QString& file);
    static bool validateChecksum(const QString& file, const QString& checksum);

    static QString generateChecksumData(const QByteArray& data);
    static bool validateChecksumData(const QByteArray& data, const QString& checksum);

    // signature: hexadecimal text; characters that are not hex digits are skipped.
    // An empty publicKeyFile selects the compiled-in key and a SHA-1 signature,
    // a named PEM key file a SHA-512 signature.
    static bool verfiySignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyFile);
    // The same over the rest of an open file, read in blocks.
    static bool verfiySignature(QFile& data, const QByteArray& signature, const QString& publicKeyFile);
};

}  // namespace Vellora
