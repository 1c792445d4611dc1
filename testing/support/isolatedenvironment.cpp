/*
 * Builds a temporary directory tree for one test and describes it as environment variables. The
 * constructor makes the tree or throws, processEnvironment() lays the variables over a copy of the
 * current environment for child processes, and apply() writes the same values into this process.
 */
#include "isolatedenvironment.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

IsolatedEnvironment::IsolatedEnvironment() : m_root(QDir::tempPath() + QStringLiteral("/ve-test-XXXXXX"))
{
    if (!m_root.isValid())
        throw std::runtime_error("cannot create a temporary test directory");
    for (const QString& dir : {home(), configHome(), cacheHome(), tempDir(), runtimeDir()}) {
        if (!QDir().mkpath(dir))
            throw std::runtime_error("cannot create " + dir.toStdString());
    }
    // Qt refuses a runtime directory that others can enter.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment IsolatedEnvironment::processEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    environment.insert(QStringLiteral("TMPDIR"), tempDir());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

void IsolatedEnvironment::apply() const
{
    const QProcessEnvironment environment = processEnvironment();
    // Only the names listed here are copied, so a variable added in processEnvironment() must be
    // added here too. A removal is not carried over by this loop, which is why DISPLAY is unset
    // separately below.
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
        qputenv(name, environment.value(QString::fromLatin1(name)).toLocal8Bit());
    qunsetenv("DISPLAY");
}
