// Reading and writing the parameter file, in both of its forms.
#include "parameters/binarysettings.h"
#include "parameters/config.h"
#include "parameters/endpoint.h"
#include "parameters/initext.h"
#include "run/trustedfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Vellora {

namespace {

// Far above any parameter file.
constexpr qint64 kMaxParameterFileSize = 1024 * 1024;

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
    if (!buffer.open(QIODevice::ReadOnly) || !BinarySettings::readBinFile(buffer, parameters))
        parameters.clear();
    return parameters;
}

QString textValue(const QMap<QString, QVariant>& parameters, const QString& key)
{
    return parameters.value(key).toString();
}

bool flagValue(const QMap<QString, QVariant>& parameters, const QString& key)
{
    return textValue(parameters, key).toLower() == QLatin1String("true");
}

const QString kTrue = QStringLiteral("true");

}  // namespace

bool Config::getParametersFromFile(const QString& fileName, QString* refusal)
{
    const std::optional<QByteArray> contents =
        readTrustedFile(fileName, kMaxParameterFileSize, FinalLink::Refused, refusal);
    if (!contents)
        return false;
    const QMap<QString, QVariant> parameters = readParameters(fileName, *contents);
    auto readText = [&](const char* key, void (Config::*setter)(const QString&)) {
        const QString name = QString::fromLatin1(key);
        if (parameters.contains(name))
            (this->*setter)(textValue(parameters, name));
    };
    auto readFlag = [&](const char* key, void (Config::*setter)(bool)) {
        const QString name = QString::fromLatin1(key);
        if (parameters.contains(name))
            (this->*setter)(flagValue(parameters, name));
    };
    auto readProductVersion = [&](const char* key, void (Config::*setter)(const QString&)) {
        if (parameters.contains(QString::fromLatin1(key)))
            setSingleMode(true);  // presence is enough, even with an empty value
        readText(key, setter);
    };

    readText("key", &Config::setKey);
    readText("url", &Config::setHost);
    readText("test_key", &Config::setTestKey);
    readProductVersion("version_code", &Config::setVersionCode);
    readProductVersion("product_code", &Config::setProductCode);
    readProductVersion("version", static_cast<void (Config::*)(const QString&)>(&Config::setVersion));
    readText("icon", &Config::setMainIcon);
    readText("language", &Config::setLanguage);
    readFlag("silent", &Config::setSilent);
    // Switches to http, never back.
    if (parameters.contains(QStringLiteral("http")) && flagValue(parameters, QStringLiteral("http")))
        setHost(switchedToHttp(getHost()));
    readFlag("systemtray", &Config::setSystemTray);
    readFlag("relaunch", &Config::setRelaunch);
    readFlag("enforce_messages", &Config::setEnforceMessages);
    readText("log", &Config::setLogging);
    readText("exec_command", &Config::setExec);
    readText("splash", &Config::setSplashScreen);
    readText("stylesheet", &Config::setStyleSheet);
    readText("public_key", &Config::setPublicKeyFile);
    if (parameters.contains(QStringLiteral("timeout")))
        setTimeOut(textValue(parameters, QStringLiteral("timeout")).toInt());
    readText("custom", &Config::setCustomRequestValue);
    // Carries the automatic-proxy flag itself: "false" turns it off.
    readFlag("noproxy", &Config::setAutoProxy);
    readText("identifier", &Config::setIdentifier);
    return true;
}

bool Config::setParametersToFile(const QString& fileName, bool full, QString* error) const
{
    return replaceParameterFile(fileName, full, EndpointKey::Omitted, error);
}

bool Config::setMessageRunParametersToFile(const QString& fileName) const
{
    return replaceParameterFile(fileName, false, EndpointKey::Written, nullptr);
}

bool Config::replaceParameterFile(const QString& fileName, bool full, EndpointKey endpoint, QString* error) const
{
    // Written beside the file and renamed over it only when complete, so a
    // failed write keeps the old file, and the old file is never read.
    QTemporaryFile newFile(fileName + QStringLiteral(".XXXXXX"));
    if (!newFile.open()) {
        if (error)
            *error = newFile.errorString();
        return false;
    }
    newFile.close();
    if (!writeParameters(newFile.fileName(), formatFor(fileName), full, endpoint, error))
        return false;
    if (std::rename(QFile::encodeName(newFile.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    newFile.setAutoRemove(false);
    return true;
}

bool Config::writeParameters(const QString& fileName, QSettings::Format format, bool full, EndpointKey endpoint,
                             QString* error) const
{
    QSettings settings(fileName, format);
    auto writeText = [&](const char* key, const QString& value, bool when) {
        if (when && !value.isEmpty())
            settings.setValue(QString::fromLatin1(key), value);
    };
    auto writeFlag = [&](const char* key, bool when) {
        if (when)
            settings.setValue(QString::fromLatin1(key), kTrue);
    };

    settings.setValue(QStringLiteral("key"), m_key);
    if (endpoint == EndpointKey::Written)
        settings.setValue(QStringLiteral("url"), m_host);
    writeText("test_key", m_testKey, true);
    writeText("product_code", m_productCode, true);
    writeText("version", m_version, true);
    writeText("version_code", m_versionCode, true);
    writeText("custom", m_customRequestValue, true);
    writeText("exec_command", m_exec, full);
    writeText("identifier", m_identifier, true);
    // Without the endpoint only a switch of the built-in one can be carried;
    // any other endpoint would come back as the built-in one.
    writeFlag("http", m_host != builtInEndpoint() && m_host == switchedToHttp(builtInEndpoint()));
    if (!m_autoProxy)
        settings.setValue(QStringLiteral("noproxy"), QStringLiteral("false"));
    writeText("language", m_language, true);
    writeText("log", m_loggingFile, true);
    writeText("splash", m_splashScreen, full);
    writeText("stylesheet", m_styleSheet, true);
    writeText("public_key", m_publicKeyFile, true);
    if (m_timeout != 20)
        settings.setValue(QStringLiteral("timeout"), m_timeout);
    writeText("icon", m_mainIcon, true);
    writeFlag("enforce_messages", full && m_enforceMessages);
    writeFlag("relaunch", full && m_relaunch);
    writeFlag("silent", full && m_silent);
    writeFlag("systemtray", full && m_systemTray);

    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    if (error)
        *error = settings.status() == QSettings::AccessError ? QStringLiteral("the file cannot be written")
                                                             : QStringLiteral("the file cannot be encoded");
    return false;
}

}  // namespace Vellora
