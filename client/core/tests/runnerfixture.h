/*
 * Gives runner tests a temporary directory, a configured process-wide Config and a package script
 * that leaves evidence of how it was run. A test writes the script with writePackage(), describes
 * it with checkedUpdate(), runs it, and then reads the arguments back with receivedArguments() and
 * the log with logLines(). The package must be written before checkedUpdate(), which takes the
 * checksum from the file on disk.
 */
#pragma once

#include "parameters/config.h"
#include "fetch/localfile.h"
#include "fetch/security.h"
#include "store/settings.h"
#include "reply/update.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// An update whose package is a shell script in the download directory that
// records the arguments it receives, NUL-terminated, in a file of its own.
class RunnerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Lets the exit status travel as an argument of queued signals and be recorded by signal
        // spies.
        qRegisterMetaType<QProcess::ExitStatus>();
        ASSERT_TRUE(m_dir.isValid());
        Vellora::Settings().clear();
        config()->setKey(QStringLiteral("runner-key"));
        config()->setPublicKeyFile(QString());
        config()->setLogging(path(QStringLiteral("run.log")));
    }

    // Config outlives the test while m_dir is removed with the fixture, so the log must not go on
    // pointing into it.
    void TearDown() override
    {
        config()->setLogging(QString());
        config()->setPublicKeyFile(QString());
    }

    static Vellora::Config* config() { return Vellora::Config::Instance(); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString recordFile() const { return path(QStringLiteral("received")); }
    // A loopback address; package() derives the script's local place from this link.
    static QString link() { return QStringLiteral("http://127.0.0.1:9/packages/setup.sh"); }
    static QString package() { return Vellora::LocalFile::getDownloadLocation(link()); }

    // The package, exiting with exitCode after a line on each output channel.
    QByteArray writePackage(int exitCode = 0)
    {
        // The shell's printf ends each argument with a NUL, so spaces, line feeds and empty
        // arguments survive. The redirection truncates the record, which therefore holds the
        // latest run alone.
        const QByteArray script = "#!/bin/sh\n"
                                  "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > '"
                                  + QFile::encodeName(recordFile())
                                  + "'\n"
                                    "echo out\n"
                                    "echo err >&2\n"
                                    "exit "
                                  + QByteArray::number(exitCode) + "\n";
        writeFile(package(), script);
        return script;
    }

    static void writeFile(const QString& name, const QByteArray& contents)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    // A file that can't be opened reads as empty, so receivedArguments() gives an empty list both
    // for a script that never ran and for one run without arguments.
    static QByteArray readFile(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Checked by its SHA-256 checksum.
    static Vellora::Update checkedUpdate(const QString& command, const QString& commandLine)
    {
        Vellora::Update update;
        update.setTitle(QStringLiteral("Pen Driver 2"));
        update.setCode(QStringLiteral("U1"));
        update.setDownloadLink(link());
        update.setCommand(command);
        update.setCommandLine(commandLine);
        update.setChecksumAlg(QStringLiteral("sha256"));
        update.setChecksum(Vellora::Security::generateChecksum(package(), QStringLiteral("sha256")));
        return update;
    }

    QStringList receivedArguments() const
    {
        QByteArray record = readFile(recordFile());
        QStringList arguments;
        // A record of a, NUL, NUL, b, NUL gives "a", "" and "b": the text before the next NUL is
        // taken, then removed together with that NUL.
        while (!record.isEmpty()) {
            const int end = record.indexOf('\0');
            arguments << QString::fromUtf8(record.left(end));
            record.remove(0, end + 1);
        }
        return arguments;
    }

    QStringList logLines() const
    {
        // Dropping empty parts keeps the line feed at the end of the log from counting as one more
        // line.
        return QString::fromUtf8(readFile(path(QStringLiteral("run.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
};
