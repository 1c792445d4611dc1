#include "runend.h"

#include "parameters/clientinfo.h"
#include "parameters/config.h"
#include "display.h"
#include "run/logging.h"
#include "fetch/privatedirectory.h"
#include "run/runcodes.h"
#include "signalend.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>

namespace Vellora {

namespace {

// Translated in a box, as it is in the log.
const char* const kUnableToLaunch = QT_TRANSLATE_NOOP("QObject", "Unable to launch '%1'");

// The run's -exec command: split first, so that no replaced value can add
// arguments, then the tokens replaced inside each part.
QStringList execCommand(int code)
{
    const bool singleMode = Config::Instance()->isSingleMode();
    const QString version = singleMode ? Settings().getProductVersion(Config::Instance()) : QString();
    QStringList parts = QProcess::splitCommand(Config::Instance()->getExec());
    for (QString& part : parts) {
        part.replace(QStringLiteral("[VE_ERRORCODE]"), QString::number(code));
        if (singleMode)
            part.replace(QStringLiteral("[VE_VERSION]"), version);
        part.replace(QStringLiteral("[VE_VERSION]"), QStringLiteral("-"));
    }
    return parts;
}

}  // namespace

int RunEnd::finish(int code) const
{
    const Config* config = Config::Instance();
    if (!config->getExec().isEmpty())
        launchExecCommand(code);
    if (mode != RunMode::Messages && config->isSingleMode() && config->isEnforceMessages())
        enforceMessages();
    // The run ends as its last line says, whatever signal comes after.
    SignalEnd::freezeRunCode();
    Logging() << "veclient finished with: " << RunCode::describe(code);
    return code;
}

void RunEnd::launchExecCommand(int code) const
{
    QStringList parts = execCommand(code);
    const QString command = parts.join(QLatin1Char(' '));
    Logging() << "Lauching: " << command;
    const QString program = parts.isEmpty() ? QString() : parts.takeFirst();
    if (!program.isEmpty() && QProcess::startDetached(program, parts))
        return;
    // A box that no one sees or is meant to answer would hold the run for ever.
    if (Config::Instance()->isSilent() || !windowsCanBeSeen()) {
        Logging() << QString::fromLatin1(kUnableToLaunch).arg(command);
        return;
    }
    const QString title = QStringLiteral("%1 %2").arg(ClientInfo::organization(), ClientInfo::application());
    QMessageBox::critical(nullptr, title, QCoreApplication::translate("QObject", kUnableToLaunch).arg(command),
                          QMessageBox::Ok);
}

void RunEnd::enforceMessages() const
{
    // The file holds the API key and the endpoint: it goes where only this
    // user can read it.
    const PrivateFolder folder =
        accountFolderIn(QDir::tempPath(), QStringLiteral("Vellora"), Config::Instance()->getKeyHashed());
    if (!folder.failure.isEmpty()) {
        Logging() << "Message run directory cannot be used:" << folder.failure;
        Logging() << "Failed to enforce message mode";
        return;
    }
    const QString file = folder.path + QStringLiteral("/veclient_temp.cfg");
    if (!Config::Instance()->setMessageRunParametersToFile(file)) {
        Logging() << "Failed to enforce message mode";
        return;
    }
    Logging() << "Enforcing message mode";
    const QStringList arguments = {QStringLiteral("-messages"), QStringLiteral("-config"), file};
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments))
        Logging() << "Failed to enforce message mode";
}

}  // namespace Vellora
