// One signature check of a whole file with a key file. By default the file is
// read into memory first, as the update runner reads a package; with --map it
// is mapped instead, which times the check itself without the copy.
// For sha1_bench.sh.
#include "security.h"

#include <QCoreApplication>
#include <QFile>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

bool readWhole(QFile& file, QByteArray& contents)
{
    // Unbuffered: one read into the final array, not a copy through Qt's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    contents = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool mapWhole(QFile& file, QByteArray& contents)
{
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() == 0)
        return true;
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return false;
    contents = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<int>(file.size()));
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const bool map = argc > 1 && std::strcmp(argv[1], "--map") == 0;
    char** paths = argv + (map ? 2 : 1);
    if (argc - (map ? 2 : 1) != 3) {
        std::fprintf(stderr, "usage: %s [--map] <public key PEM> <signature as hex> <file>\n", argv[0]);
        return 2;
    }
    QFile signatureFile(QFile::decodeName(paths[1]));
    QFile dataFile(QFile::decodeName(paths[2]));
    if (dataFile.size() > INT_MAX) {
        std::fprintf(stderr, "the file is larger than %d bytes, more than one byte array holds\n", INT_MAX);
        return 2;
    }
    QByteArray signature;
    QByteArray data;
    if (!readWhole(signatureFile, signature) || !(map ? mapWhole(dataFile, data) : readWhole(dataFile, data))) {
        std::fprintf(stderr, "cannot read the signature or the file\n");
        return 2;
    }
    const bool valid = Vellora::Security::verfiySignature(data, signature, QFile::decodeName(paths[0]));
    std::puts(valid ? "Verified OK" : "Verification failure");
    return valid ? 0 : 1;
}
