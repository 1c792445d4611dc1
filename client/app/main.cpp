#include "application.h"
#include "boundedimage.h"
#include "checksumutility.h"
#include "commandline.h"
#include "parameters/config.h"
#include "copyutility.h"
#include "display.h"
#include "parameters/endpoint.h"
#include "service/limittimer.h"
#include "run/logging.h"
#include "parameterchecks.h"
#include "run/runcodes.h"
#include "store/settings.h"
#include "signalend.h"
#include "usage.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QProcessEnvironment>

#include <cstdio>
#include <optional>

namespace {

using Vellora::RunMode;

// Picks the parameter file to read: the named one, else "veclient.bin" when that
// exists. Returns false when neither exists.
bool findParameterFile(QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return true;
    if (QFileInfo::exists(QStringLiteral("veclient.bin"))) {
        fileName = QStringLiteral("veclient.bin");
        return true;
    }
    return false;
}

int generateParameterFile(const Vellora::Config& config, const QString& fileName)
{
    QString error;
    if (config.setParametersToFile(fileName, true, &error))
        return Vellora::RunCode::kSuccess;
    std::fprintf(stderr, "ERROR: Cannot write the parameter file %s: %s\n", qPrintable(fileName), qPrintable(error));
    return Vellora::RunCode::kParameterFileNotWritten;
}

// The run code of the modes that only act on the settings store; nothing for
// every other mode.
std::optional<int> serveSettingsMode(RunMode mode)
{
    Vellora::Settings settings;
    bool done = false;
    switch (mode) {
    case RunMode::Register:
        done = settings.registerVersion();
        break;
    case RunMode::Unregister:
        done = settings.unRegisterVersion();
        break;
    case RunMode::Clean:
        done = settings.clean();
        break;
    default:
        return std::nullopt;
    }
    return done && settings.commit() ? Vellora::RunCode::kSuccess : Vellora::RunCode::kStoreUnchanged;
}

// The modes whose runs may move into a temporary copy of the client.
bool relaunchesFrom(RunMode mode)
{
    return mode == RunMode::Manager || mode == RunMode::Update || mode == RunMode::Execute;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Child processes inherit the rule too.
    qputenv("QT_LOGGING_RULES", "qt.network.ssl.warning=false");

    if (isChecksumUtility(argc, argv))
        return runChecksumUtility(argc, argv);
    if (isCopyUtility(argc, argv))
        return runCopyUtility(argc, argv);

    // Without a display the runs that show no window still work, on the
    // offscreen platform; the others are ended below with a clear word.
    const bool displayed = hasDisplay(QProcessEnvironment::systemEnvironment());
    if (!displayed)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApplication(argc, argv);
    // The programs this run starts pick their own platform.
    if (!displayed)
        qunsetenv("QT_QPA_PLATFORM");
    Vellora::Application application;
    QGuiApplication::setQuitOnLastWindowClosed(false);

    Vellora::Config* config = Vellora::Config::Instance();
    config->setHost(Vellora::builtInEndpoint());

    const QStringList arguments = QCoreApplication::arguments();
    QString parameterFile = parameterFileName(arguments);
    const bool generateConfig = arguments.contains(QStringLiteral("-genconfig"));
    if (!generateConfig) {
        if (findParameterFile(parameterFile)) {
            QString refusal;
            if (!config->getParametersFromFile(parameterFile, &refusal)) {
                std::fprintf(stderr, "ERROR: Refusing the parameter file %s: %s\n", qPrintable(parameterFile),
                             qPrintable(refusal));
                return Vellora::RunCode::kWrongParameter;
            }
        } else if (arguments.size() == 1) {
            return printHelp();
        }
    }

    const CommandLineWalk walk = walkCommandLine(arguments, *config);
    if (walk.helpRequested)
        return printHelp();
    if (!walk.windowIconFile.isNull())
        QApplication::setWindowIcon(QIcon(Vellora::boundedPixmapFromFile(walk.windowIconFile)));

    if (hasMissingParameters(*config))
        return application.returnANDlaunch(Vellora::RunCode::kWrongParameter);
    if (generateConfig)
        return generateParameterFile(*config, parameterFile);

    application.setMode(settleMode(walk.modeWord, *config));
    const RunMode mode = application.runMode();
    if (const std::optional<int> code = serveSettingsMode(mode))
        return *code;
    if (!walk.relaunchedCopy)
        Vellora::Settings().setCurrentClientDir(QCoreApplication::applicationDirPath());

    if (!displayed && showsWindow(mode, *config)) {
        std::fprintf(stderr, "ERROR: This run shows a window, but there is no display (DISPLAY is not set)\n");
        return application.returnANDlaunch(Vellora::RunCode::kWrongParameter);
    }

    const QString key = config->getKeyHashed();
    // A copy that cannot be made or started leaves the run where it is.
    if (config->isRelaunch() && !walk.relaunchedCopy && relaunchesFrom(mode) && application.relaunchUpdateSave(key)
        && application.relaunch(key))
        return Vellora::RunCode::kSuccess;

    if (lacksProductVersion(mode, *config))
        return application.returnANDlaunch(Vellora::RunCode::kWrongParameter);

    // A logout or a service stop ends the run through its end, as any end
    // does: caught from before the guard is taken, so that no signal leaves
    // the guard's segment behind.
    Vellora::SignalEnd signalEnd;
    application.setSignalEnd(&signalEnd);

    if (application.isAlreadyRunning(key)) {
        if (!application.isHidden())
            return application.returnANDlaunch(Vellora::RunCode::kSuccess);
        application.killOther();
    }
    // This run sends requests: what the first one waits for starts now.
    application.prepareCheck();

    application.setVisible(!(mode == RunMode::Check && config->isSystemTray()));
    application.installTranslations();
    application.installStyleSheet();

    const bool readsRegistered = mode == RunMode::Manager || (mode == RunMode::Check && !config->isSingleMode());
    if (readsRegistered && !namesProductVersion(*config)) {
        Vellora::Settings().getRegisteredVersion();
        if (config->configurations().isEmpty()) {
            Vellora::Logging() << "ERROR: There are no versions registered";
            return application.returnANDlaunch(Vellora::RunCode::kNothingRegistered);
        }
    }

    Vellora::LimitTimer::Instance()->start(Vellora::LimitTimer::toMilliseconds(config->getTimeOut()));
    application.checkForUpdates();
    return application.returnANDlaunch(QApplication::exec());
}
