/*
 * Copies one file in a process started just for that, and reports the outcome through its exit
 * code alone.
 */
#include "copyutility.h"

#include "install/commander.h"
#include "run/runcodes.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

bool isCopyUtility(int argc, char* argv[])
{
    return argc > 1 && std::strcmp(argv[1], "-copy") == 0;
}

int runCopyUtility(int& argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Program, word, source and destination make four entries; argv[3] is read only after this
    // check.
    if (argc < 4)
        return Vellora::RunCode::kWrongParameter;
    const bool copied = Vellora::Commander::copy(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    return copied ? Vellora::RunCode::kSuccess : Vellora::RunCode::kCopyFailed;
}
