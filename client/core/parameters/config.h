#pragma once

#include "reply/message.h"
#include "reply/product.h"
#include "reply/productversion.h"
#include "reply/update.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace Vellora {

// The run parameters of one client run and the server's answer to it.
// One process-wide instance; manager mode adds one per registered product
// version, which carries only its product identity and receives its own reply.
class Config
{
public:
    static Config* Instance();

    Config() = default;

    // The parameter file (parameterfile.h): plain INI for the suffix "cfg",
    // compressed otherwise. Reading sets the fields of the keys present and
    // leaves the others alone. The file may name a command to start: one
    // that is a link, or that someone else may have written, is not read
    // (false, with the reason).
    bool getParametersFromFile(const QString& fileName, QString* refusal = nullptr);
    // Replaces the file with the parameters that are set; full adds the ones
    // only a complete set carries. False, with the reason, when it cannot be
    // written; the old file then stays as it was.
    bool setParametersToFile(const QString& fileName, bool full, QString* error = nullptr) const;
    // The short set and the endpoint, for the enforced message run: it must
    // ask the same server, and a command line would show the endpoint's user
    // name, password and query to every local user.
    bool setMessageRunParametersToFile(const QString& fileName) const;

    void setKey(const QString& key) { m_key = key; }
    QString getKey() const { return m_key; }
    // Names every per-key area: store group, directories, single-instance memory.
    QString getKeyHashed() const;

    void setTestKey(const QString& testKey) { m_testKey = testKey; }
    QString getTestKey() const { return m_testKey; }

    void setVersionCode(const QString& versionCode) { m_versionCode = versionCode; }
    QString getVersionCode() const { return m_versionCode; }

    void setProductCode(const QString& productCode) { m_productCode = productCode; }
    QString getProductCode() const { return m_productCode; }

    // The product version the run asks about.
    void setVersion(const QString& version) { m_version = version; }
    QString getVersion() const { return m_version; }

    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }

    void setSystemTray(bool systemTray) { m_systemTray = systemTray; }
    bool isSystemTray() const { return m_systemTray; }

    void setSingleMode(bool singleMode) { m_singleMode = singleMode; }
    bool isSingleMode() const { return m_singleMode; }

    void setHost(const QString& host) { m_host = host; }
    QString getHost() const { return m_host; }

    void setMainIcon(const QString& mainIcon) { m_mainIcon = mainIcon; }
    QString mainIcon() const { return m_mainIcon; }

    void setLanguage(const QString& language) { m_language = language; }
    // Falls back to the system locale's name when none is set.
    QString getLanguage() const;
    // The language as set: empty when none is.
    QString configuredLanguage() const { return m_language; }

    void setLogging(const QString& loggingFile) { m_loggingFile = loggingFile; }
    bool isLoggingEnabled() const { return !m_loggingFile.isEmpty(); }
    QString getLoggingFile() const { return m_loggingFile; }

    void setExec(const QString& exec) { m_exec = exec; }
    QString getExec() const { return m_exec; }

    void setRelaunch(bool relaunch) { m_relaunch = relaunch; }
    bool isRelaunch() const { return m_relaunch; }

    void setSplashScreen(const QString& splashScreen) { m_splashScreen = splashScreen; }
    QString getSplashScreen() const { return m_splashScreen; }

    void setStyleSheet(const QString& styleSheet) { m_styleSheet = styleSheet; }
    QString getStyleSheet() const { return m_styleSheet; }

    void setPublicKeyFile(const QString& publicKeyFile) { m_publicKeyFile = publicKeyFile; }
    QString getPublicKeyFile() const { return m_publicKeyFile; }

    void setTimeOut(int seconds) { m_timeout = seconds; }
    int getTimeOut() const { return m_timeout; }

    void setEnforceMessages(bool enforceMessages) { m_enforceMessages = enforceMessages; }
    bool isEnforceMessages() const { return m_enforceMessages; }

    void setCustomRequestValue(const QString& value) { m_customRequestValue = value; }
    QString getCustomRequestValue() const { return m_customRequestValue; }

    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    QString getIdentifier() const { return m_identifier; }

    void setAutoProxy(bool autoProxy) { m_autoProxy = autoProxy; }
    bool isAutoPrxy() const { return m_autoProxy; }

    QString getOS() const { return QStringLiteral("Linux"); }

    // The server's answer.
    void setProduct(const Product& product) { m_product = product; }
    Product product() const { return m_product; }

    void setVersion(const ProductVersion& version) { m_productVersion = version; }
    ProductVersion version() const { return m_productVersion; }

    void addUpdate(const Update& update) { m_updates.append(update); }
    QList<Update> updates() const { return m_updates; }

    void addMessage(const Message& message) { m_messages.append(message); }
    QList<Message> messages() const { return m_messages; }

    // Not owned: per-product configurations live until the process ends.
    void addConfiguration(Config* configuration) { m_configurations.append(configuration); }
    QList<Config*> configurations() const { return m_configurations; }

    // Forgets updates, messages and configurations; the product stays.
    void clear();
    void clearConfigurations() { m_configurations.clear(); }

private:
    static Config* m_pInstance;

    bool m_silent = false;
    bool m_systemTray = false;
    bool m_singleMode = false;
    bool m_relaunch = false;
    bool m_enforceMessages = false;
    bool m_autoProxy = true;
    QString m_identifier;
    QString m_host;
    QString m_mainIcon;
    QString m_key;
    QString m_testKey;
    QString m_versionCode;
    QString m_productCode;
    QString m_version;
    QString m_language;
    QString m_loggingFile;
    QString m_exec;
    QString m_splashScreen;
    QString m_styleSheet;
    QString m_customRequestValue;
    QString m_publicKeyFile;
    int m_timeout = 20;
    Product m_product;
    ProductVersion m_productVersion;
    QList<Update> m_updates;
    QList<Message> m_messages;
    QList<Config*> m_configurations;
};

}  // namespace Vellora

// Carried as item data of the update manager's rows.
Q_DECLARE_METATYPE(Vellora::Config*)
