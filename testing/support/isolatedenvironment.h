#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A throw-away home for one test process: HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME, TMPDIR and XDG_RUNTIME_DIR point into one temporary
// directory, which goes away with it.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();

    QString root() const { return m_root.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString cacheHome() const { return root() + QStringLiteral("/cache"); }
    QString tempDir() const { return root() + QStringLiteral("/tmp"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }

    // The variables above plus the offscreen Qt platform, over the current environment.
    QProcessEnvironment processEnvironment() const;
    // Puts the same variables into this process's environment.
    void apply() const;

private:
    QTemporaryDir m_root;
};
