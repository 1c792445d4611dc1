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

// Both in one: when the directory cannot be made, the reason is why (no
// permission, say), not that it is missing.
bool makePrivateDirectoryChecked(const QString& path, QString* reason = nullptr);

// Our folder called name in a place all users share, such as /tmp:
// base/name, unless another user's entry stood there first; then
// base/name-<uid>. Made when missing, not checked.
QString userFolderIn(const QString& base, const QString& name);

}  // namespace Vellora
