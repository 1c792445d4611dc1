#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace Vellora {

// Runs program with arguments, no shell, to its end with no time limit, and
// returns what it wrote to standard output. Nothing when it cannot be started,
// is killed, or ends with a code other than 0. The child gets exactly the given
// environment, an empty standard input and no standard error. A program named
// without a slash is looked up in the search path once per process.
//
// The child is spawned without copying the caller's address space, so a large
// client pays no more for it than a small tool does.
std::optional<QByteArray> runCapturingOutput(const QString& program, const QStringList& arguments,
                                             const QProcessEnvironment& environment);

}  // namespace Vellora
