/*
 * Reads and writes the client's persistent values under keys that start with the hashed key of the
 * process-wide configuration. Most setters write straight to the store, but install records pass
 * through record() and recorded(), which go to the open RecordBatch while there is one. After an
 * update, setNewVersion() notes which version replaced which; the isVersionMapped() overloads look
 * that up and leave their answer in the mapped members, which the product and version getters read
 * right after.
 */
#include "store/settings.h"

#include "parameters/config.h"

#include <QDir>
#include <QUuid>

namespace Vellora {

namespace {

const Config* orInstance(const Config* config)
{
    return config ? config : Config::Instance();
}

}  // namespace

// Shared by all Settings objects. It turns null by itself when the batch is destroyed, and
// record() then writes directly again.
QPointer<RecordBatch> Settings::openBatch;

// The prefixes are built once, here, so the configuration needs its key before a Settings is made.
// The uuid key has no prefix and is therefore the same for every key.
Settings::Settings()
{
    const QString keyHashed = Config::Instance()->getKeyHashed();
    downloadPathKey = keyHashed + QStringLiteral("/DownloadPath");
    clientPathKey = keyHashed + QStringLiteral("/ClientPath/");
    uuidKey = QStringLiteral("uuid");
    updateGroup = keyHashed + QStringLiteral("/Update/");
    messageGroup = keyHashed + QStringLiteral("/Message/");
    currentVersionGroup = keyHashed + QStringLiteral("/CurrentVersion/");
    registeredGroup = keyHashed + QStringLiteral("/Registered/");
}

// The caller owns the batch and ends it by letting it go; openBatch only observes it. One may be
// open at a time.
std::unique_ptr<RecordBatch> Settings::openRecordBatch()
{
    Q_ASSERT(!openBatch);
    std::unique_ptr<RecordBatch> batch(new RecordBatch);
    openBatch = batch.get();
    return batch;
}

// An invalid value means removal on both paths, held in the batch or applied to the store at once.
void Settings::record(const QString& key, const QVariant& value)
{
    if (openBatch)
        openBatch->hold(key, value);
    else if (value.isValid())
        setValue(key, value);
    else
        remove(key);
}

QVariant Settings::recorded(const QString& key) const
{
    // A held removal is returned as an invalid value instead of falling through to the store,
    // which may still have the old record: after removeCachedFile(), getCachedFile() gives an
    // empty text even before the commit.
    if (openBatch) {
        if (const std::optional<QVariant> held = openBatch->held(key))
            return *held;
    }
    return value(key);
}

void Settings::setDownloadPath(const QString& dir)
{
    setValue(downloadPathKey, dir);
}

QString Settings::getDownloadPath() const
{
    // The default resolves the temporary folder, a system call per component.
    const QVariant stored = value(downloadPathKey);
    // Only a missing entry gives the default; a stored empty path is returned as it is.
    return stored.isValid() ? stored.toString() : QDir::tempPath();
}

// The first call creates the identifier and stores it, so later calls and later runs get the same
// one.
QString Settings::uuid()
{
    const QVariant stored = value(uuidKey);
    if (stored.isValid())
        return stored.toString();
    const QString id = QUuid::createUuid().toString();
    setValue(uuidKey, id);
    return id;
}

bool Settings::registerVersion()
{
    const Config* config = Config::Instance();
    if (config->getVersion().isEmpty() || config->getProductCode().isEmpty())
        return false;
    setValue(registeredGroup + config->getProductCode() + QStringLiteral("/Version"), config->getVersion());
    return true;
}

bool Settings::unRegisterVersion()
{
    const Config* config = Config::Instance();
    // With an empty product code the key below would name the group of all registered products.
    if (config->getVersion().isEmpty() || config->getProductCode().isEmpty())
        return false;
    remove(registeredGroup + config->getProductCode());
    return true;
}

// Turns what registerVersion() stored into one new configuration per product code, added to the
// process-wide one. A product whose version is missing or empty is skipped.
void Settings::getRegisteredVersion()
{
    const QStringList productCodes = childGroups(registeredGroup);
    for (const QString& productCode : productCodes) {
        const QString version = value(registeredGroup + productCode + QStringLiteral("/Version")).toString();
        if (version.isEmpty())
            continue;
        auto* configuration = new Config;  // lives until the process ends
        configuration->setProductCode(productCode);
        configuration->setVersion(version);
        Config::Instance()->addConfiguration(configuration);
    }
}

// Aims at the group setNewVersion() fills for the configured product; once its Name is gone,
// isVersionMapped() no longer maps that product.
bool Settings::clean()
{
    remove(currentVersionGroup + Config::Instance()->getProductCode() + QLatin1Char('/'));
    return true;
}

// "File" is the same entry that setCachedFile() writes, so getCachedFile() also finds a file
// recorded here.
void Settings::setUpdate(const Update& update, const QString& file, int result)
{
    const QString base = updateGroup + update.getCode();
    record(base + QStringLiteral("/Result"), result);
    record(base + QStringLiteral("/File"), file);
    record(base + QStringLiteral("/Type"), update.getType());
}

void Settings::setMessage(const Message& message, bool shown, bool loaded)
{
    setMessage(message, shown);
    setValue(messageGroup + message.getCode() + QStringLiteral("/Loaded"), loaded);
}

// Leaves the Loaded flag as it was. messageShownAndLoaded() needs both flags and takes a missing
// one as false.
void Settings::setMessage(const Message& message, bool shown)
{
    setValue(messageGroup + message.getCode() + QStringLiteral("/Shown"), shown);
}

bool Settings::messageShownAndLoaded(const QString& code)
{
    const QString base = messageGroup + code;
    return value(base + QStringLiteral("/Shown"), false).toBool()
           && value(base + QStringLiteral("/Loaded"), false).toBool();
}

// Records the step from the configured version to target. Name doubles as the sign that a record
// exists, and Old/Code is what a lookup by version code compares with.
void Settings::setNewVersion(const Config* config, const Product& product, const ProductVersion& target)
{
    const QString base = currentVersionGroup + product.getCode() + QLatin1Char('/');
    setValue(base + QStringLiteral("Name"), product.getName());
    setValue(base + QStringLiteral("Old/Version"), config->getVersion());
    setValue(base + QStringLiteral("Old/Code"), config->getVersionCode());
    setValue(base + QStringLiteral("Version/Version"), target.getVersion());
    setValue(base + QStringLiteral("Version/Code"), target.getCode());
    setValue(base + QStringLiteral("Version/Name"), target.getName());
}

bool Settings::isVersionMapped(const QString& productCode, const QString& version)
{
    const QString base = currentVersionGroup + productCode + QLatin1Char('/');
    if (!contains(base + QStringLiteral("Name")))
        return false;
    const QString installed = value(base + QStringLiteral("Version/Version")).toString();
    if (installed == version)
        return false;
    mappedProductCode = productCode;
    mappedVersion = installed;
    mappedVersionCode = value(base + QStringLiteral("Version/Code")).toString();
    return true;
}

// A version code comes without its product, so every product's record is searched and the first
// whose Old/Code matches wins. The code should not be empty, since a missing Old/Code reads as an
// empty text.
bool Settings::isVersionMapped(const QString& versionCode)
{
    const QStringList productCodes = childGroups(currentVersionGroup);
    for (const QString& productCode : productCodes) {
        const QString base = currentVersionGroup + productCode + QLatin1Char('/');
        if (value(base + QStringLiteral("Old/Code")).toString() != versionCode)
            continue;
        mappedProductCode = productCode;
        mappedVersion = value(base + QStringLiteral("Version/Version")).toString();
        mappedVersionCode = value(base + QStringLiteral("Version/Code")).toString();
        return true;
    }
    return false;
}

// Looks the mapping up afresh on each call, as do the two getters below; a null config stands for
// the process-wide one.
QString Settings::getProductCode(const Config* config)
{
    config = orInstance(config);
    return isVersionMapped(config->getProductCode(), config->getVersion()) ? mappedProductCode
                                                                           : config->getProductCode();
}

QString Settings::getProductVersion(const Config* config)
{
    config = orInstance(config);
    return isVersionMapped(config->getProductCode(), config->getVersion()) ? mappedVersion : config->getVersion();
}

QString Settings::getVersionCode(const Config* config)
{
    config = orInstance(config);
    return isVersionMapped(config->getVersionCode()) ? mappedVersionCode : config->getVersionCode();
}

void Settings::setCachedFile(const QString& code, const QString& file)
{
    record(updateGroup + code + QStringLiteral("/File"), file);
}

QString Settings::getCachedFile(const QString& code)
{
    return recorded(updateGroup + code + QStringLiteral("/File")).toString();
}

void Settings::removeCachedFile(const QString& code)
{
    record(updateGroup + code + QStringLiteral("/File"), QVariant());
}

void Settings::setCurrentClientDir(const QString& dir)
{
    // Every run records it: an unchanged directory costs no write of the store.
    const QString key = clientPathKey + Config::Instance()->getKeyHashed();
    if (value(key) != dir)
        setValue(key, dir);
}

QString Settings::getCurrentClientDir()
{
    return value(clientPathKey + Config::Instance()->getKeyHashed()).toString();
}

// Written directly even while a batch is open, so isUpdateIgnored() can read the store without
// asking the batch.
void Settings::setIgnoreUpdate(const QString& code, bool ignore)
{
    setValue(updateGroup + code + QStringLiteral("/Ignore"), ignore);
}

bool Settings::isUpdateIgnored(const QString& code)
{
    return value(updateGroup + code + QStringLiteral("/Ignore"), false).toBool();
}

}  // namespace Vellora
