#include "service/osdetection.h"

#include "service/capturedoutput.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace Vellora {
namespace {

// What uname printed; nothing when it could not start or did not end with 0.
std::optional<QByteArray> runUname(const SystemSources& sources, const QString& argument)
{
    return runCapturingOutput(sources.unameProgram, {argument}, sources.environment);
}

// The value of the first line of the file that holds key anywhere and an "=":
// the text between its first and second "=", blanks simplified, double quotes
// removed. Null when the file cannot be read or has no such line.
QString releaseValue(const QString& fileName, const QString& key)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    QString line;
    while (stream.readLineInto(&line)) {
        if (!line.contains(key) || !line.contains(QLatin1Char('=')))
            continue;
        const QString value = line.section(QLatin1Char('='), 1, 1).simplified().remove(QLatin1Char('"'));
        return value.isNull() ? QStringLiteral("") : value;
    }
    return QString();
}

QString desktopSession(const QProcessEnvironment& environment)
{
    return environment.value(QStringLiteral("DESKTOP_SESSION"), QStringLiteral("unknown"));
}

// "Linux <major>.<minor> (<desktop>)" from "uname -r"; the second piece keeps
// whatever follows it up to the next dot, a line end included.
QString kernelDescription(const SystemSources& sources)
{
    const QString desktop = desktopSession(sources.environment);
    const std::optional<QByteArray> release = runUname(sources, QStringLiteral("-r"));
    if (!release)
        return QStringLiteral("Linux (%1)").arg(desktop);
    const QStringList pieces = QString::fromLocal8Bit(*release).split(QLatin1Char('.'));
    QString version = pieces.first();
    if (pieces.size() > 1)
        version += QLatin1Char('.') + pieces.at(1);
    return QStringLiteral("Linux %1 (%2)").arg(version, desktop);
}

}  // namespace

QString OSDetection::getOS(const SystemSources& sources)
{
    return getLinuxVersion(sources);
}

QString OSDetection::getLinuxVersion(const SystemSources& sources)
{
    const QString lsbDescription = releaseValue(sources.lsbReleaseFile, QStringLiteral("DISTRIB_DESCRIPTION"));
    if (!lsbDescription.isNull())
        return lsbDescription;
    const QString prettyName = releaseValue(sources.osReleaseFile, QStringLiteral("PRETTY_NAME"));
    if (!prettyName.isNull())
        return prettyName;
    return kernelDescription(sources);
}

QString OSDetection::getArch(const SystemSources& sources)
{
    const std::optional<QByteArray> machine = runUname(sources, QStringLiteral("-m"));
    if (!machine)
        return QStringLiteral("unknown");
    // Up to the first NUL byte, as a C string would end.
    return QString::fromLocal8Bit(machine->constData());
}

QString OSDetection::getWindowsVersion()
{
    return QStringLiteral("Unknown Windows");
}

QString OSDetection::getMacVersion(const SystemSources& sources)
{
    const QSettings systemVersion(sources.macVersionFile, QSettings::NativeFormat);
    const QString version =
        systemVersion.value(QStringLiteral("ProductVersion"), QStringLiteral("Unknown Mac")).toString();
    if (version == QLatin1String("Unknown Mac") || version == QLatin1String("unknown"))
        return version;
    return QStringLiteral("Mac OSX ") + version;
}

QString OSDetection::getOthersVersion()
{
    return QStringLiteral("Unsupported OS");
}

SystemValues currentSystemValues(const SystemSources& sources)
{
    return {OSDetection::getOS(sources), OSDetection::getArch(sources)};
}

}  // namespace Vellora
