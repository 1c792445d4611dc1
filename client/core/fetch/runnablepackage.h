#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace Vellora {

// A downloaded package is run only when no one but the user (and root) can
// have put it there or can change it before it runs: the user's own regular
// file with one link, in folders that only the user or root own and that no
// one else can write (a shared folder such as /tmp only with its sticky bit,
// which keeps others from renaming what is not theirs). Then its name goes on
// naming the file that was opened and checked until the install command has
// run it.

// The package opened for reading (and made the user's alone: 0700), judged
// by what was opened: every folder on its path, from the root, is opened
// without following a link, and so is the file. Nothing, with the failing
// path and the reason, when it may not be run or is not there.
// I/O: opens the folders on path and the file, and changes the file's mode.
std::unique_ptr<QFile> openRunnablePackage(const QString& path, QString* refusal = nullptr);

// The same, after logging what a run that needs the package says when it may
// not be run: "The downloaded package is missing: <path>", preceded, when a
// file stands there, by why it is not run.
// I/O: the same, and logs.
std::unique_ptr<QFile> openRunnablePackageOrLog(const QString& path);

}  // namespace Vellora
