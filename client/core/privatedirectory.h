#pragma once

#include <QString>

namespace Vellora {

// Directories we keep for one user under a shared place such as /tmp must be
// ours alone: made 0700, and before use a real directory (no symlink) that we
// own and that group and others cannot write.

// Makes the single directory when it is missing (its parent must exist).
void makePrivateDirectory(const QString& path);

// False, with the reason, when path is not such a directory.
bool isPrivateDirectory(const QString& path, QString* reason = nullptr);

}  // namespace Vellora
