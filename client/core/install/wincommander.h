#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace Vellora {

// Whether the process already has administrative rights.
class WinCommander
{
public:
    WinCommander() = delete;

    // I/O: starts "id -u", waiting up to 30 s.
    static bool isProcessElevated();

    // How "id -u" ended. Only a clean run that printed the user id 0 counts:
    // a probe that could not run must not pass for root.
    static bool showsRootUser(bool finished, QProcess::ExitStatus exitStatus, int exitCode, const QByteArray& output);

    // Starting another process with raised rights has no form here: always false.
    static bool runProcessElevated(const QString& program, const QStringList& arguments, const QString& directory,
                                   bool wait);
    static bool runProcessElevated(const QString& program, const QString& argument, const QString& directory,
                                   bool wait);
};

}  // namespace Vellora
