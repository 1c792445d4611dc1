#pragma once

#include "reply/update.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class QFile;

namespace Vellora {

struct Invocation;

// Installs one downloaded update: checks the package, resolves the install
// command, puts an elevation program in front when rights are missing and
// starts the command, or copies a file for a copy-type update.
class Commander : public QObject
{
    Q_OBJECT

public:
    explicit Commander(QObject* parent = nullptr);
    ~Commander() override;

    // True when a command was started or a copy was done in the process. The
    // runner's own results (runnerexit.h) come through updateExit before it
    // returns.
    bool run(const Vellora::Update& update);
    // Also the client's -copy utility.
    static bool copy(const QString& source, const QString& destination);

    // What the command wrote and was not read yet.
    QString readStdOut() const;
    QString readStdErr() const;
    // Blocks until the command has ended.
    bool waitForFinished();
    int getReturnCode();
    void setUpdate(const Vellora::Update& update);

    // I/O: starts "id -u".
    static bool isProcessElevated();
    // The elevation program the current update needs, or an empty text.
    // I/O: starts "id -u" and looks for the elevation programs.
    QString setCommandBasedOnOS() const;

    // The update's tokens, then the general ones; notices the copy command.
    // I/O: reads the settings store and files, makes the download directory
    // and starts uname.
    QString resolve(const QString& text);
    // I/O: with placeholders, reads the settings store and files, makes the
    // download directory and starts uname.
    static QString resolveGeneral(const QString& text);
    static QStringList splitCommandLine(const QString& text);

signals:
    void processError();
    void processOutput();
    void updateExit(int aExitCode, QProcess::ExitStatus aExitStatus);
    void progressText(const QString& aStatusText);

private:
    struct InstallCommand;
    struct LiveValues;
    // A text of the update resolved to run, and as the log may show it:
    // values from the environment and settings files stay placeholders, URLs
    // lose user info, password and query.
    struct ResolvedText
    {
        QString value;
        QString shown;
    };

    ResolvedText resolveForRunAndLog(const QString& text, LiveValues& values);
    bool lacksRights() const;
    bool isPackageTrusted(QFile& opened, const QString& package);
    bool runCopy(const QString& elevationProgram, const InstallCommand& install);
    bool start(const Invocation& invocation, const Invocation& shown);

    QProcess* process;
    Vellora::Update update;
    bool copyCommand = false;
};

}  // namespace Vellora
