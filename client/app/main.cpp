#include "buildconfig.h"
#include "checksumutility.h"
#include "commandline.h"
#include "config.h"
#include "parameterchecks.h"
#include "usage.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

namespace {

constexpr int kWrongParameter = 102;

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

}  // namespace

int main(int argc, char* argv[])
{
    // Child processes inherit the rule too.
    qputenv("QT_LOGGING_RULES", "qt.network.ssl.warning=false");

    if (isChecksumUtility(argc, argv))
        return runChecksumUtility(argc, argv);

    QApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    Vellora::Config* config = Vellora::Config::Instance();
    config->setHost(QString::fromLatin1(Vellora::BuildConfig::kApiUrl));

    const QStringList arguments = QCoreApplication::arguments();
    QString parameterFile = parameterFileName(arguments);
    const bool generateConfig = arguments.contains(QStringLiteral("-genconfig"));
    if (!generateConfig && !findParameterFile(parameterFile) && arguments.size() == 1)
        return printHelp();

    const CommandLineWalk walk = walkCommandLine(arguments, *config);
    if (walk.helpRequested)
        return printHelp();
    if (!walk.windowIconFile.isNull())
        QApplication::setWindowIcon(QIcon(walk.windowIconFile));

    if (hasMissingParameters(*config))
        return kWrongParameter;

    const QString mode = settleMode(walk.modeWord, *config);
    if (lacksProductVersion(mode, *config))
        return kWrongParameter;

    // The settings store, the run driver and the update check join here as they are built.
    return 0;
}
