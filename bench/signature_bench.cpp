// One signature check of a whole file, read as the update runner reads a
// package. An empty key argument selects the compiled-in key (SHA-1), a PEM
// file a SHA-512 signature. For sha1_bench.sh.
#include "fetch/security.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <public key PEM, or \"\" for the compiled-in key> <signature as hex> <file>\n",
                     argv[0]);
        return 2;
    }
    QFile signatureFile(QFile::decodeName(argv[2]));
    QFile dataFile(QFile::decodeName(argv[3]));
    if (!signatureFile.open(QIODevice::ReadOnly) || !dataFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the signature or the file\n");
        return 2;
    }
    const bool valid =
        Vellora::Security::verfiySignature(dataFile, signatureFile.readAll(), QFile::decodeName(argv[1]));
    std::puts(valid ? "Verified OK" : "Verification failure");
    return valid ? 0 : 1;
}
