#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace Vellora {

// Files that steer the run (the parameter file may name a command to start)
// are obeyed only when no one else can have written them: why a file with
// this owner and mode is not, or an empty text. Root may own it; group and
// others may not write it.
QString untrustedFileReason(uid_t owner, mode_t mode, uid_t user);

// Files the run keeps for itself and acts on (a package it runs, the guard
// it locks) must be the user's own regular file with one link, so that no
// one else made it or reaches it by another name: why the file that status
// describes is not, or an empty text.
QString notOwnSingleFileReason(const struct stat& status);

// Whether a symbolic link in the place of the file itself is followed.
enum class FinalLink
{
    Refused,
    Followed
};

// The contents of path when it is a regular file of at most maxBytes bytes
// that no one else can have written; nothing, with the reason, otherwise.
// The file is opened once and judged by what was opened, so that no one can
// swap the name between the check and the read. A FIFO or device is not
// even opened: its reading could block the run or never end.
std::optional<QByteArray> readTrustedFile(const QString& path, qint64 maxBytes, FinalLink finalLink,
                                          QString* refusal = nullptr);

}  // namespace Vellora
