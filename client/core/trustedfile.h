#pragma once

#include <QString>

#include <sys/types.h>

namespace Vellora {

// Files that steer the run (the parameter file may name a command to start)
// are obeyed only when no one else can have written them: why a file with
// this owner and mode is not, or an empty text. Root may own it; group and
// others may not write it.
QString untrustedFileReason(uid_t owner, mode_t mode, uid_t user);

// The same for the file at path (links followed), or why it cannot be examined.
QString untrustedFileReason(const QString& path);

}  // namespace Vellora
