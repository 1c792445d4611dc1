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

// Opens path, which must be such a directory, without following a link in
// its place, and checks it through the descriptor, so that what was checked is
// what is used: entries opened relative to it stay ours although the levels
// above may be changed meanwhile. The descriptor (O_CLOEXEC), or -1 with the
// reason.
int openPrivateDirectory(const QString& path, QString* reason);

// Both in one: when the directory cannot be made, the reason is why (no
// permission, say), not that it is missing. A directory of the user's own
// that group or others may write is first closed to 0700.
bool makePrivateDirectoryChecked(const QString& path, QString* reason = nullptr);

// A folder of ours under a place that all users may share, or why it cannot
// be had.
struct PrivateFolder
{
    QString path;
    QString failure;  // empty when every level of path is ours alone
};

// Our folder called name in the user's own cache folder (XDG_CACHE_HOME, else
// ~/.cache), the same for every run of the user and one that no other user
// can make first: made when missing, and checked.
PrivateFolder cacheFolder(const QString& name);

// The folder account inside our folder called name in base, a place such as
// /tmp: every level below base made when missing and checked. Our folder is
// base/name, unless another user's entry stands there; then base/name-<uid>,
// unless the same; then name in the user's own cache folder (XDG_CACHE_HOME,
// else ~/.cache), the same folder for every run, which no other user can
// make first. A folder of ours that others may write is closed to 0700 and
// used. When none can be had, failure names the level that failed and why.
PrivateFolder accountFolderIn(const QString& base, const QString& name, const QString& account);

}  // namespace Vellora
