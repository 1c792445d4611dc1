#pragma once

#include "reply/message.h"
#include "reply/product.h"
#include "reply/productversion.h"
#include "reply/update.h"
#include "store/recordbatch.h"
#include "store/storesession.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace Vellora {

class Config;

// The client's per-user memory between runs. Everything but the installation
// id lives under the hashed API key, so different accounts stay apart. Made on
// the stack where state is read or written, and let go soon: changes reach
// the store at commit() or when the object goes (install records, while a
// record batch is open, when the batch writes them), and other processes wait
// for it meanwhile (StoreSession).
class Settings : private StoreSession
{
public:
    Settings();

    // Opens the process's record batch: until it goes, install records are
    // held in it and written together. One at a time.
    [[nodiscard]] static std::unique_ptr<RecordBatch> openRecordBatch();

    using StoreSession::commit;

    // The entries by key, for those that place or inspect them by hand.
    using StoreSession::allKeys;
    using StoreSession::clear;
    using StoreSession::contains;
    using StoreSession::fileName;
    using StoreSession::remove;
    using StoreSession::setValue;
    using StoreSession::value;

    void setDownloadPath(const QString& dir);
    QString getDownloadPath() const;

    // Made and stored on first use; shared by every API key of the user.
    QString uuid();

    // The process-wide product code and version; false when either is empty.
    bool registerVersion();
    bool unRegisterVersion();
    // Appends one configuration per registered product version to the process-wide one.
    void getRegisteredVersion();
    // Forgets the version mapping of the process-wide product code. Always true.
    bool clean();

    void setUpdate(const Update& update, const QString& file, int result);
    void setMessage(const Message& message, bool shown, bool loaded);
    void setMessage(const Message& message, bool shown);
    bool messageShownAndLoaded(const QString& code);

    // The version mapping recorded after an installed update of type 2.
    void setNewVersion(const Config* config, const Product& product, const ProductVersion& target);
    bool isVersionMapped(const QString& productCode, const QString& version);
    bool isVersionMapped(const QString& versionCode);
    QString getMappedProductCode() const { return mappedProductCode; }
    QString getMappedVersionCode() const { return mappedVersionCode; }
    QString getMappedVersion() const { return mappedVersion; }

    // What to send for config (the process-wide one when null), after the mapping.
    QString getProductCode(const Config* config);
    QString getProductVersion(const Config* config);
    QString getVersionCode(const Config* config);

    void setCachedFile(const QString& code, const QString& file);
    QString getCachedFile(const QString& code);
    void removeCachedFile(const QString& code);

    void setCurrentClientDir(const QString& dir);
    QString getCurrentClientDir();

    void setIgnoreUpdate(const QString& code, bool ignore);
    bool isUpdateIgnored(const QString& code);

private:
    // Through the open record batch, when there is one.
    void record(const QString& key, const QVariant& value);
    QVariant recorded(const QString& key) const;

    static QPointer<RecordBatch> openBatch;  // the one openRecordBatch() made, while it lives

    QString downloadPathKey;
    QString clientPathKey;
    QString uuidKey;
    QString updateGroup;
    QString messageGroup;
    QString currentVersionGroup;
    QString registeredGroup;
    QString mappedProductCode;
    QString mappedVersionCode;
    QString mappedVersion;
};

}  // namespace Vellora
