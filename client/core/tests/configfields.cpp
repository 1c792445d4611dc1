#include "configfields.h"

#include "parameters/config.h"

ConfigFields changedFields(const Vellora::Config& config, const QString& builtInHost)
{
    const Vellora::Config fresh;
    ConfigFields fields;
    auto text = [&](const char* name, const QString& value, const QString& initial) {
        if (value != initial)
            fields.insert(QString::fromLatin1(name), value);
    };
    auto flag = [&](const char* name, bool value, bool initial) {
        if (value != initial)
            fields.insert(QString::fromLatin1(name), value ? QStringLiteral("true") : QStringLiteral("false"));
    };
    flag("silent", config.isSilent(), fresh.isSilent());
    flag("systemTray", config.isSystemTray(), fresh.isSystemTray());
    flag("singleMode", config.isSingleMode(), fresh.isSingleMode());
    flag("relaunch", config.isRelaunch(), fresh.isRelaunch());
    flag("enforceMessages", config.isEnforceMessages(), fresh.isEnforceMessages());
    flag("autoProxy", config.isAutoPrxy(), fresh.isAutoPrxy());
    text("identifier", config.getIdentifier(), fresh.getIdentifier());
    text("host", config.getHost(), builtInHost);
    text("mainIcon", config.mainIcon(), fresh.mainIcon());
    text("key", config.getKey(), fresh.getKey());
    text("testKey", config.getTestKey(), fresh.getTestKey());
    text("versionCode", config.getVersionCode(), fresh.getVersionCode());
    text("productCode", config.getProductCode(), fresh.getProductCode());
    text("version", config.getVersion(), fresh.getVersion());
    text("language", config.getLanguage(), fresh.getLanguage());
    text("loggingFile", config.getLoggingFile(), fresh.getLoggingFile());
    text("exec", config.getExec(), fresh.getExec());
    text("splashScreen", config.getSplashScreen(), fresh.getSplashScreen());
    text("styleSheet", config.getStyleSheet(), fresh.getStyleSheet());
    text("customRequestValue", config.getCustomRequestValue(), fresh.getCustomRequestValue());
    text("publicKeyFile", config.getPublicKeyFile(), fresh.getPublicKeyFile());
    text("timeout", QString::number(config.getTimeOut()), QString::number(fresh.getTimeOut()));
    return fields;
}
