/*
 * Builds the program and argument list for an install command or a copy, with or without an
 * elevation program in front, and drops empty arguments on the way.
 */
#include "install/invocation.h"

namespace Vellora {
namespace {

QStringList withoutEmpty(QStringList arguments)
{
    // Null and empty texts compare equal in Qt, so both go.
    arguments.removeAll(QString());
    return arguments;
}

}  // namespace

Invocation installInvocation(const QString& elevationProgram, const QString& command,
                             const QStringList& commandLineArguments)
{
    if (elevationProgram.isEmpty())
        return {command, withoutEmpty(commandLineArguments)};
    // The command becomes the first argument: pkexec, "dpkg" and "-i" give pkexec dpkg -i.
    return {elevationProgram, withoutEmpty(QStringList{command} + commandLineArguments)};
}

Invocation copyInvocation(const QString& elevationProgram, const QString& name, const QString& clientExecutable,
                          const QStringList& paths)
{
    const QStringList copyPaths = withoutEmpty(paths);
    const QString copyWord = QStringLiteral("-copy");
    // For gksudo and kdesudo client and -copy form one argument, while pkexec gets them as two.
    const QString clientCopy = clientExecutable + QLatin1Char(' ') + copyWord;
    if (elevationProgram == QLatin1String("/usr/bin/gksudo"))
        return {elevationProgram, QStringList{QStringLiteral("--description"), name, clientCopy} + copyPaths};
    if (elevationProgram == QLatin1String("/usr/bin/kdesudo")) {
        const QString comment = name + QStringLiteral(" needs administrative privileges. Please enter your password.");
        return {elevationProgram, QStringList{QStringLiteral("--comment"), comment, clientCopy} + copyPaths};
    }
    if (elevationProgram == QLatin1String("/usr/bin/pkexec"))
        return {elevationProgram, QStringList{clientExecutable, copyWord} + copyPaths};
    // No known elevation program: the client is started directly.
    return {clientExecutable, QStringList{copyWord} + copyPaths};
}

}  // namespace Vellora
