#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>

// The placeholder language of links and install commands, as pure functions
// of the text and the values to insert. Gathering the live values (settings
// store, probes, environment) is the runner's business.
namespace Vellora::Placeholders {

// The values of the update being installed, as they are inserted.
struct UpdateValues
{
    QString code;
    QString link;
    QString size;
    QString targetVersion;
    QString targetCode;
    QString type;
    QString file;
    QString fileSize;
    QString fileName;
    QString fileExtension;
};

// Reads one key of a settings file in the given format; empty when absent.
using SettingsFileReader = std::function<QString(const QString& file, const QString& key, QSettings::Format format)>;

// The values every link and command may name.
struct GeneralValues
{
    QString downloadPath;
    QString clientPath;
    QString workPath;
    QString version;
    QString language;
    QString os;
    QString arch;
    QString custom;
    QStringList environment;  // NAME=VALUE entries
    SettingsFileReader readSetting;
};

// The update's own tokens. copyCommand is set, never cleared, when the
// result holds the copy-command token, which stays for the general step.
QString replaceUpdateTokens(QString text, const UpdateValues& values, bool* copyCommand);

// Directories, client, system, environment and settings-file tokens; then
// every bracketed run that is left goes.
QString replaceGeneralTokens(QString text, const GeneralValues& values);

// The same text as the log may show it: environment and settings-file
// tokens stay as written, since their values may be secrets, and URLs lose
// user info, password and query. Nothing is read from settings files.
QString showGeneralTokens(QString text, const GeneralValues& values);

// Arguments of a resolved command line: blanks separate, a pair of double
// quotes keeps one argument whole; there is no escape character.
QStringList splitCommandLine(const QString& text);

}  // namespace Vellora::Placeholders
