/*
 * Handles a checksum run from the raw arguments: one function recognises the word, the other
 * hashes the file and prints a single line.
 */
#include "checksumutility.h"

#include "run/runcodes.h"
#include "fetch/security.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

const char kNoChecksum[] = "n/a";

}  // namespace

bool isChecksumUtility(int argc, char* argv[])
{
    return argc > 1 && std::strcmp(argv[1], "-sha1") == 0;
}

int runChecksumUtility(int& argc, char* argv[])
{
    // Made before argc is checked, because QCoreApplication takes argc by reference and may remove
    // arguments it handles itself.
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::printf("%s\n", kNoChecksum);
        return Vellora::RunCode::kWrongParameter;
    }
    // The path is echoed byte for byte, whatever its encoding.
    const char* path = argv[2];
    // An empty checksum only changes the printed text to "n/a"; the exit code is still kSuccess.
    const QByteArray checksum = Vellora::Security::generateChecksum(QFile::decodeName(path)).toLatin1();
    std::printf("%s %s\n", checksum.isEmpty() ? kNoChecksum : checksum.constData(), path);
    return Vellora::RunCode::kSuccess;
}
