/*
 * Finds out whether the process runs as root by starting the id program and judging how it ended;
 * the overloads for raised rights ignore their arguments and refuse.
 */
#include "install/wincommander.h"

#include "run/nultext.h"

namespace Vellora {
namespace {

constexpr int kIdWaitMs = 30000;

}  // namespace

bool WinCommander::isProcessElevated()
{
    QProcess id;
    id.setStandardInputFile(QProcess::nullDevice());
    id.start(QStringLiteral("id"), {QStringLiteral("-u")});
    const bool finished = id.waitForFinished(kIdWaitMs);
    if (!finished) {
        // The second wait lets the killed process end before its QProcess is destroyed.
        id.kill();
        id.waitForFinished();
    }
    return showsRootUser(finished, id.exitStatus(), id.exitCode(), id.readAllStandardOutput());
}

// Output "0\n" is trimmed to "0" and counts; "1000\n" does not, since the whole text is compared.
bool WinCommander::showsRootUser(bool finished, QProcess::ExitStatus exitStatus, int exitCode, const QByteArray& output)
{
    if (!finished || exitStatus != QProcess::NormalExit || exitCode != 0)
        return false;
    // The line feed and other blanks around are fine.
    return textUpToNul(output).trimmed() == QLatin1String("0");
}

bool WinCommander::runProcessElevated(const QString&, const QStringList&, const QString&, bool)
{
    return false;
}

bool WinCommander::runProcessElevated(const QString&, const QString&, const QString&, bool)
{
    return false;
}

}  // namespace Vellora
