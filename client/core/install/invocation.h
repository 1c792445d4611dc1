#pragma once

#include <QString>
#include <QStringList>

namespace Vellora {

// A program and its arguments, as the update runner starts them.
struct Invocation
{
    QString program;
    QStringList arguments;
};

// An install command: under the elevation program when one is given, with
// the command as its first argument; empty arguments are dropped.
Invocation installInvocation(const QString& elevationProgram, const QString& command,
                             const QStringList& commandLineArguments);

// A copy that needs rights the process lacks: the client's own -copy utility,
// under the elevation program when one is given. The client's path is passed
// as it is, never resolved or split. Empty paths are dropped.
Invocation copyInvocation(const QString& elevationProgram, const QString& name, const QString& clientExecutable,
                          const QStringList& paths);

}  // namespace Vellora
