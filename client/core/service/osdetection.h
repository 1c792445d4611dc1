#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace Vellora {

// Where the system description comes from. The defaults are the real sources;
// tests point them at files and programs of their own.
struct SystemSources
{
    QString lsbReleaseFile = QStringLiteral("/etc/lsb-release");
    QString osReleaseFile = QStringLiteral("/etc/os-release");
    QString macVersionFile = QStringLiteral("/System/Library/CoreServices/SystemVersion.plist");
    QString unameProgram = QStringLiteral("uname");  // found through the search path, once per process
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// What a request or a command tells of the system, asked anew each time.
struct SystemValues
{
    QString os;    // OSDetection::getOS
    QString arch;  // OSDetection::getArch
};

// Tells the update server and the install commands which system the client
// runs on. Nothing is cached: every call reads the files and runs uname again.
class OSDetection
{
public:
    // I/O: reads the release files and starts uname.
    static QString getOS(const SystemSources& sources = SystemSources());
    // The distribution's description from the release files, else the kernel
    // release and the desktop session.
    // I/O: reads the release files and starts uname.
    static QString getLinuxVersion(const SystemSources& sources = SystemSources());
    // Output of "uname -m" as printed, line feed included; "unknown" when it fails.
    // I/O: starts uname.
    static QString getArch(const SystemSources& sources = SystemSources());
    static QString getWindowsVersion();
    // I/O: reads the version file.
    static QString getMacVersion(const SystemSources& sources = SystemSources());
    static QString getOthersVersion();
};

// I/O: reads the release files and starts uname.
SystemValues currentSystemValues(const SystemSources& sources = SystemSources());

}  // namespace Vellora
