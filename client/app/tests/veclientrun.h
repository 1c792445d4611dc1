#pragma once

#include "isolatedenvironment.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

// Runs the built veclient as a user would: its own home, configuration and
// temporary directories, the offscreen platform, a fresh working directory.
class VeclientRun : public testing::Test
{
protected:
    ProgramResult run(const QStringList& arguments) { return runIn(m_environment.processEnvironment(), arguments); }

    // As on a machine without any display: no X or Wayland server, no platform chosen.
    ProgramResult runWithoutDisplay(const QStringList& arguments)
    {
        QProcessEnvironment environment = m_environment.processEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        return runIn(environment, arguments);
    }

    ProgramResult runIn(const QProcessEnvironment& environment, const QStringList& arguments)
    {
        return runProgramToItsEnd(QStringLiteral(VECLIENT_PATH), arguments, environment, workingDirectory());
    }

    // A run started and left to the test, for runs that must overlap.
    std::unique_ptr<QProcess> startRun(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment.processEnvironment());
        process->setWorkingDirectory(workingDirectory());
        process->start(QStringLiteral(VECLIENT_PATH), arguments);
        return process;
    }

    // The watchdog time-out of a run that reaches a server and is not about the watchdog.
    static QStringList defaultWatchdog() { return {QStringLiteral("-to"), QString::number(testWatchdogSeconds())}; }

    QString workingDirectory() const { return m_environment.root(); }
    QString pathInWorkingDirectory(const QString& name) const { return QDir(workingDirectory()).filePath(name); }

    // The per-user settings store the runs share.
    QString storeFile() const { return m_environment.configHome() + QStringLiteral("/Vellora/Client.conf"); }

    void writeFile(const QString& name, const QByteArray& contents)
    {
        QFile file(pathInWorkingDirectory(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Whatever the umask: a parameter file that others may write is refused.
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther));
    }

    IsolatedEnvironment m_environment;
};
