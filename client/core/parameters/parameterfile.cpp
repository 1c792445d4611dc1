/*
 * Moves run parameters between a Config and a file, with the suffix of the file name choosing the
 * format in both directions. Reading loads the file into memory, parses it into a map and calls a
 * setter for each known key that is present; the order matters for the host. Writing fills a
 * temporary file through the settings library and renames it over the target once complete. The
 * key names and flag texts must match on both sides.
 */
#include "parameters/parameterfile.h"

#include "parameters/binarysettings.h"
#include "parameters/config.h"
#include "parameters/endpoint.h"
#include "parameters/initext.h"
#include "run/trustedfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Vellora {

namespace {

// Far above any parameter file.
constexpr qint64 kMaxParameterFileSize = 1024 * 1024;

// Only the text after the last dot counts, and its case matters: "run.cfg" is plain INI, while
// "run.CFG" and "run.cfg.tmp" are compressed.
QSettings::Format formatFor(const QString& fileName)
{
    return QFileInfo(fileName).suffix() == QLatin1String("cfg") ? QSettings::IniFormat : BinarySettings::format();
}

// Read as text by our own reader, never by the settings library, whose INI
// reader deserialises values written as "@Variant(...)".
QMap<QString, QVariant> readParameters(const QString& fileName, const QByteArray& contents)
{
    if (formatFor(fileName) == QSettings::IniFormat)
        return readIniText(contents).joinedTexts();
    QMap<QString, QVariant> parameters;
    QBuffer buffer;
    buffer.setData(contents);
    // A failed decode also drops the keys read before the failure, so no field is set from a
    // half-read file.
    if (!buffer.open(QIODevice::ReadOnly) || !BinarySettings::readBinFile(buffer, parameters))
        parameters.clear();
    return parameters;
}

QString textValue(const QMap<QString, QVariant>& parameters, const QString& key)
{
    return parameters.value(key).toString();
}

// Case is ignored, so "TRUE" counts as set, but any other text, such as "1" or "yes", means false.
bool flagValue(const QMap<QString, QVariant>& parameters, const QString& key)
{
    return textValue(parameters, key).toLower() == QLatin1String("true");
}

const QString kTrue = QStringLiteral("true");

using EndpointKey = ParameterFile::EndpointKey;

bool writeParameters(const Config& config, const QString& fileName, QSettings::Format format, bool full,
                     EndpointKey endpoint, QString* error)
{
    QSettings settings(fileName, format);
    // An empty text is not written, so reading the file back keeps whatever the receiving Config
    // already held.
    auto writeText = [&](const char* key, const QString& value, bool when) {
        if (when && !value.isEmpty())
            settings.setValue(QString::fromLatin1(key), value);
    };
    auto writeFlag = [&](const char* key, bool when) {
        if (when)
            settings.setValue(QString::fromLatin1(key), kTrue);
    };

    // Written even when empty, unlike the optional texts below.
    settings.setValue(QStringLiteral("key"), config.getKey());
    if (endpoint == EndpointKey::Written)
        settings.setValue(QStringLiteral("url"), config.getHost());
    writeText("test_key", config.getTestKey(), true);
    writeText("product_code", config.getProductCode(), true);
    writeText("version", config.getVersion(), true);
    writeText("version_code", config.getVersionCode(), true);
    writeText("custom", config.getCustomRequestValue(), true);
    writeText("exec_command", config.getExec(), full);
    writeText("identifier", config.getIdentifier(), true);
    // Without the endpoint only a switch of the built-in one can be carried;
    // any other endpoint would come back as the built-in one.
    writeFlag("http", config.getHost() != builtInEndpoint() && config.getHost() == switchedToHttp(builtInEndpoint()));
    // The text is the value of the automatic-proxy flag itself, which is on by default, so the key
    // is needed only when it is off.
    if (!config.isAutoPrxy())
        settings.setValue(QStringLiteral("noproxy"), QStringLiteral("false"));
    writeText("language", config.configuredLanguage(), true);
    writeText("log", config.getLoggingFile(), true);
    writeText("splash", config.getSplashScreen(), full);
    writeText("stylesheet", config.getStyleSheet(), true);
    writeText("public_key", config.getPublicKeyFile(), true);
    // 20 is the initial value in Config, so a fresh one reading a file without this key has the
    // same timeout.
    if (config.getTimeOut() != 20)
        settings.setValue(QStringLiteral("timeout"), config.getTimeOut());
    writeText("icon", config.mainIcon(), true);
    // A short file lacks these four flags even when they are set, and its reader then keeps its
    // own values.
    writeFlag("enforce_messages", full && config.isEnforceMessages());
    writeFlag("relaunch", full && config.isRelaunch());
    writeFlag("silent", full && config.isSilent());
    writeFlag("systemtray", full && config.isSystemTray());

    // Forces the pending values out now; without it the status below could not report a failed
    // write.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    if (error)
        *error = settings.status() == QSettings::AccessError ? QStringLiteral("the file cannot be written")
                                                             : QStringLiteral("the file cannot be encoded");
    return false;
}

}  // namespace

bool ParameterFile::readInto(Config& config, QString* refusal) const
{
    // Both formats are parsed from these bytes, so the file is not opened a second time.
    const std::optional<QByteArray> contents =
        readTrustedFile(fileName, kMaxParameterFileSize, FinalLink::Refused, refusal);
    if (!contents)
        return false;
    const QMap<QString, QVariant> parameters = readParameters(fileName, *contents);
    // Testing for presence keeps an absent key apart from an empty one: the first leaves the field
    // alone, the second empties it.
    auto readText = [&](const char* key, void (Config::*setter)(const QString&)) {
        const QString name = QString::fromLatin1(key);
        if (parameters.contains(name))
            (config.*setter)(textValue(parameters, name));
    };
    auto readFlag = [&](const char* key, void (Config::*setter)(bool)) {
        const QString name = QString::fromLatin1(key);
        if (parameters.contains(name))
            (config.*setter)(flagValue(parameters, name));
    };
    // Single mode has no key of its own in the file; one of these three turns it on, and none
    // turns it off.
    auto readProductVersion = [&](const char* key, void (Config::*setter)(const QString&)) {
        if (parameters.contains(QString::fromLatin1(key)))
            config.setSingleMode(true);  // presence is enough, even with an empty value
        readText(key, setter);
    };

    readText("key", &Config::setKey);
    // Must come before the "http" flag, which rewrites the host held at that point. A file without
    // "url" relies on the caller having set the endpoint first.
    readText("url", &Config::setHost);
    readText("test_key", &Config::setTestKey);
    readProductVersion("version_code", &Config::setVersionCode);
    readProductVersion("product_code", &Config::setProductCode);
    // The cast picks the overload that takes text; the other takes the server's ProductVersion.
    readProductVersion("version", static_cast<void (Config::*)(const QString&)>(&Config::setVersion));
    readText("icon", &Config::setMainIcon);
    readText("language", &Config::setLanguage);
    readFlag("silent", &Config::setSilent);
    // Switches to http, never back.
    if (parameters.contains(QStringLiteral("http")) && flagValue(parameters, QStringLiteral("http")))
        config.setHost(switchedToHttp(config.getHost()));
    readFlag("systemtray", &Config::setSystemTray);
    readFlag("relaunch", &Config::setRelaunch);
    readFlag("enforce_messages", &Config::setEnforceMessages);
    readText("log", &Config::setLogging);
    readText("exec_command", &Config::setExec);
    readText("splash", &Config::setSplashScreen);
    readText("stylesheet", &Config::setStyleSheet);
    readText("public_key", &Config::setPublicKeyFile);
    // Text that is not a whole number, such as "20s", gives 0 rather than the previous timeout.
    if (parameters.contains(QStringLiteral("timeout")))
        config.setTimeOut(textValue(parameters, QStringLiteral("timeout")).toInt());
    readText("custom", &Config::setCustomRequestValue);
    // Carries the automatic-proxy flag itself: "false" turns it off.
    readFlag("noproxy", &Config::setAutoProxy);
    readText("identifier", &Config::setIdentifier);
    return true;
}

bool ParameterFile::write(const Config& config, bool full, EndpointKey endpoint, QString* error) const
{
    // Written beside the file and renamed over it only when complete, so a
    // failed write keeps the old file, and the old file is never read.
    QTemporaryFile newFile(fileName + QStringLiteral(".XXXXXX"));
    if (!newFile.open()) {
        if (error)
            *error = newFile.errorString();
        return false;
    }
    // Closing keeps the file and its name, which the settings library then opens by itself.
    newFile.close();
    // The format comes from the target's name, because the temporary name ends in a random suffix
    // and would always select the compressed form.
    if (!writeParameters(config, newFile.fileName(), formatFor(fileName), full, endpoint, error))
        return false;
    // Unlike QFile::rename, this replaces an existing target. Both names are in one directory, so
    // the rename does not have to cross file systems.
    if (std::rename(QFile::encodeName(newFile.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Up to here each early return lets the destructor delete the temporary file; after the rename
    // that name is no longer ours to remove.
    newFile.setAutoRemove(false);
    return true;
}

}  // namespace Vellora
