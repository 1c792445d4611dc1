/*
 * Runs one update from its downloaded package to a started command or a finished copy. A run
 * stores the update, opens the package and checks it through that open file, resolves command and
 * command line, and only then builds and starts the invocation. Results come back on one signal:
 * the end of the child process is passed on as updateExit, and refusals and copies made in the
 * process emit it directly. The stored update and the copy flag are shared by these steps, so they
 * are set before anything is resolved.
 */
#include "install/commander.h"

#include "parameters/config.h"
#include "install/filereplace.h"
#include "install/invocation.h"
#include "run/logging.h"
#include "run/logredaction.h"
#include "run/nultext.h"
#include "fetch/packagefile.h"
#include "fetch/runnablepackage.h"
#include "install/placeholders.h"
#include "install/placeholdervalues.h"
#include "install/runnerexit.h"
#include "fetch/security.h"
#include "install/wincommander.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace Vellora {
namespace {

// One minute, the longest that start blocks its caller before giving a command up.
constexpr int kStartWaitMs = 60000;

// In order of preference. copyInvocation compares against these exact paths, so a program added or
// moved here needs its own branch there.
const char* const kElevationPrograms[] = {"/usr/bin/gksudo", "/usr/bin/kdesudo", "/usr/bin/pkexec"};

// The text as the general step leaves it when no token in it takes a live
// value, which costs a settings read and child processes; nothing when one
// does. Every token is bracketed, and the copy-command token only goes,
// unless an environment variable bears its name.
std::optional<QString> withoutLiveValues(const QString& text)
{
    QString rest = text;
    if (!qEnvironmentVariableIsSet("VE_COPY_COMMAND"))
        rest.remove(QLatin1String("[VE_COPY_COMMAND]"));
    // A bracket that belongs to no token counts too: "/opt/a[1]" merely takes the slower general
    // step.
    if (rest.contains(QLatin1Char('[')))
        return std::nullopt;
    return rest;
}

QString firstElevationProgram()
{
    for (const char* program : kElevationPrograms) {
        if (QFileInfo(QString::fromLatin1(program)).isFile())
            return QString::fromLatin1(program);
    }
    // Empty means no prefix: installInvocation then starts the command itself.
    return QString();
}

}  // namespace

// The values a run's texts are resolved with: the general ones are gathered
// at most once, and only when a text needs them (they read the store and
// start uname).
struct Commander::LiveValues
{
    Placeholders::UpdateValues update;
    // Empty until a text needs it, then kept, so that command and command line see the same
    // values.
    std::optional<Placeholders::GeneralValues> general;
};

// An install command as it runs, and as the log may show it.
struct Commander::InstallCommand
{
    // Both are built by the same calls from matching texts; only run is ever started.
    Invocation run;
    Invocation shown;
    QStringList paths;  // the command line's words, a copy's two paths
    QStringList shownPaths;
};

Commander::Commander(QObject* parent) : QObject(parent), process(new QProcess(this))
{
    // Signals are passed on as signals; a listener fetches the text itself with readStdErr or
    // readStdOut.
    connect(process, &QProcess::readyReadStandardError, this, &Commander::processError);
    connect(process, &QProcess::readyReadStandardOutput, this, &Commander::processOutput);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &Commander::updateExit);
}

Commander::~Commander()
{
    // As a child of this object, process is deleted during this destruction anyway, and a command
    // still running is killed with it.
    process->deleteLater();
}

bool Commander::run(const Update& update)
{
    // Resolving only gets to set this flag, so one left from an earlier copy update would turn
    // this run into a copy.
    copyCommand = false;
    // Must precede setCommandBasedOnOS, which reads the stored update to learn whether rights are
    // lacking.
    this->update = update;
    const QString elevationProgram = setCommandBasedOnOS();

    // One set of values for the command and its command line.
    LiveValues values{Placeholders::currentUpdateValues(update), std::nullopt};
    // Checked through what was opened, in folders where the name keeps
    // naming it until the command has run.
    const QString package = values.update.file;
    // The checks read this handle, not the name again, and it stays open until run returns.
    const std::unique_ptr<QFile> opened = openRunnablePackageOrLog(package);
    if (!opened || !isPackageTrusted(*opened, package))
        return false;

    // Both texts are resolved before copyCommand is tested below, since the token is noticed while
    // resolving.
    const ResolvedText command = resolveForRunAndLog(update.getCommand(), values);
    const ResolvedText commandLine =
        update.getCommandLine().isEmpty() ? ResolvedText() : resolveForRunAndLog(update.getCommandLine(), values);
    emit progressText(tr("Installing update '%1'").arg(update.getTitle()));

    InstallCommand install;
    // Split after the tokens are replaced, so the split sees the values themselves.
    install.paths = splitCommandLine(commandLine.value);
    install.shownPaths = splitCommandLine(commandLine.shown);
    install.run = installInvocation(elevationProgram, command.value, install.paths);
    install.shown = installInvocation(elevationProgram, command.shown, install.shownPaths);
    if (copyCommand)
        return runCopy(elevationProgram, install);
    return start(install.run, install.shown);
}

// Emits the refusal itself; the package and its record are gone by then,
// except when it was only unreadable.
bool Commander::isPackageTrusted(QFile& opened, const QString& package)
{
    const QString checksum = update.getChecksum();
    const QString signature = update.getSignature();
    if (checksum.isEmpty() && signature.isEmpty()) {
        Logging() << "Update has neither checksum nor signature, not running it:" << update.getTitle();
        discardPackage(package, update.getCode());
        emit updateExit(RunnerExit::kPackageUnverified, QProcess::NormalExit);
        return false;
    }
    // Reads the open file to its end, which is why the signature check has to rewind.
    if (!checksum.isEmpty() && !Security::validateChecksum(opened, checksum, update.getChecksumAlg())) {
        discardPackage(package, update.getCode());
        emit updateExit(RunnerExit::kPackageUnverified, QProcess::NormalExit);
        return false;
    }
    if (signature.isEmpty())
        return true;
    // Without the rewind the signature would be checked over no bytes at all.
    if (!opened.seek(0))
        return false;
    // The key setting also picks the digest: empty means the compiled-in key with SHA-1, a named
    // file SHA-512.
    if (!Security::verfiySignature(opened, signature.toLatin1(), Config::Instance()->getPublicKeyFile())) {
        discardPackage(package, update.getCode());
        emit updateExit(RunnerExit::kSignatureInvalid, QProcess::NormalExit);
        return false;
    }
    return true;
}

bool Commander::runCopy(const QString& elevationProgram, const InstallCommand& install)
{
    const QStringList& arguments = install.run.arguments;
    // The copy token resolves to an empty command, which installInvocation drops even behind an
    // elevation program: "" with paths a and b leaves exactly a and b. Any other text in the
    // command would count as a third argument there.
    if (arguments.size() != 2) {
        Logging() << "Copy command needs two parameters for source and destination file. Forgot quotes?";
        Logging() << "Parameters are: " << install.shown.arguments.join(QLatin1Char(' '));
        emit updateExit(RunnerExit::kCopyNeedsTwoPaths, QProcess::NormalExit);
        return false;
    }
    // With enough rights the copy is made here; the result is true even when it fails, as
    // updateExit carries the outcome.
    if (!lacksRights()) {
        const bool copied = copy(arguments.at(0), arguments.at(1));
        emit updateExit(copied ? RunnerExit::kSuccess : RunnerExit::kCopyFailed, QProcess::NormalExit);
        return true;
    }
    QString name = Config::Instance()->product().getName();
    if (name.isEmpty())
        name = update.getTitle();
    const QString client = QCoreApplication::applicationFilePath();
    // Otherwise the client is started again with -copy, and its exit arrives through process like
    // that of any command.
    return start(copyInvocation(elevationProgram, name, client, install.paths),
                 copyInvocation(elevationProgram, name, client, install.shownPaths));
}

bool Commander::start(const Invocation& invocation, const Invocation& shown)
{
    Logging() << "command:" << shown.program;
    // Joined for the log only; the process gets its arguments as a list, so a path with blanks
    // stays one argument.
    Logging() << "commandline (without quotes):" << shown.arguments.join(QLatin1Char(' '));
    process->start(invocation.program, invocation.arguments);
    if (process->waitForStarted(kStartWaitMs))
        return true;
    Logging() << "Error: Update failed to start:" << process->errorString();
    emit progressText(tr("Error: Update '%1' failed to start").arg(update.getTitle()));
    // After a timeout the command might still come up; it must not run once false has been
    // returned.
    process->kill();
    return false;
}

bool Commander::copy(const QString& source, const QString& destination)
{
    Logging() << QStringLiteral("Copying %1 to %2").arg(source, destination);
    if (source.isEmpty() || destination.isEmpty() || !QFileInfo::exists(source))
        return false;
    return copyFileReplacing(source, destination);
}

QString Commander::readStdOut() const
{
    // Reading drains the buffer, so a second call returns only what came in since.
    return textUpToNul(process->readAllStandardOutput());
}

QString Commander::readStdErr() const
{
    return textUpToNul(process->readAllStandardError());
}

bool Commander::waitForFinished()
{
    // -1 sets no time limit. QProcess also returns false when the command had already ended.
    return process->waitForFinished(-1);
}

int Commander::getReturnCode()
{
    // Meaningful only after a normal end of the process; the runner's own codes never show here,
    // only in updateExit.
    return process->exitCode();
}

void Commander::setUpdate(const Update& update)
{
    this->update = update;
}

bool Commander::isProcessElevated()
{
    return WinCommander::isProcessElevated();
}

bool Commander::lacksRights() const
{
    // The order spares starting a child process for updates that need no administrator.
    return update.isAdminRequired() && !isProcessElevated();
}

QString Commander::setCommandBasedOnOS() const
{
    return lacksRights() ? firstElevationProgram() : QString();
}

QString Commander::resolve(const QString& text)
{
    // Gathers fresh values on each call, and may set copyCommand, which the next run clears.
    LiveValues values{Placeholders::currentUpdateValues(update), std::nullopt};
    return resolveForRunAndLog(text, values).value;
}

Commander::ResolvedText Commander::resolveForRunAndLog(const QString& text, LiveValues& values)
{
    // The update's tokens go first, so general tokens inside their values are still resolved by
    // the step after.
    const QString resolved = Placeholders::replaceUpdateTokens(text, values.update, &copyCommand);
    if (const std::optional<QString> plain = withoutLiveValues(resolved))
        return {*plain, urlsInTextForLog(*plain)};
    if (!values.general)
        values.general = Placeholders::currentGeneralValues();
    return {Placeholders::replaceGeneralTokens(resolved, *values.general),
            Placeholders::showGeneralTokens(resolved, *values.general)};
}

QString Commander::resolveGeneral(const QString& text)
{
    if (const std::optional<QString> plain = withoutLiveValues(text))
        return *plain;
    return Placeholders::replaceGeneralTokens(text, Placeholders::currentGeneralValues());
}

QStringList Commander::splitCommandLine(const QString& text)
{
    return Placeholders::splitCommandLine(text);
}

}  // namespace Vellora
