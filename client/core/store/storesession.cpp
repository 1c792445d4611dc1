#include "store/storesession.h"

#include "parameters/clientinfo.h"
#include "run/logging.h"
#include "store/storeformat.h"

namespace Vellora {

namespace {

// The settings library forgets its parsed copy of a store of more than a few
// hundred keys as soon as the last object on it goes, and the next object
// parses the whole file again. One object held for the life of the process
// keeps the copy; each new object still compares the file's size and time and
// reads it again when another process has written it.
void keepStoreParsed()
{
    static const QSettings kept(StoreFormat::format(), QSettings::UserScope, ClientInfo::organization(),
                                ClientInfo::application());
    Q_UNUSED(kept);
}

}  // namespace

StoreSession::StoreSession()
    : settings(StoreFormat::format(), QSettings::UserScope, ClientInfo::organization(), ClientInfo::application())
{
    keepStoreParsed();
}

StoreSession::~StoreSession()
{
    commit();
}

bool StoreSession::commit()
{
    if (!changed)
        return true;
    changed = false;
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    const QString failure = StoreFormat::takeWriteFailure();
    Logging() << "ERROR: The settings store" << settings.fileName() << "was not written:"
              << (failure.isEmpty() ? QStringLiteral("its lock or temporary file could not be made, or not renamed")
                                    : failure);
    return false;
}

QVariant StoreSession::value(const QString& key, const QVariant& fallback) const
{
    return settings.value(key, fallback);
}

bool StoreSession::contains(const QString& key) const
{
    return settings.contains(key);
}

QStringList StoreSession::childGroups(const QString& group)
{
    settings.beginGroup(group);
    const QStringList groups = settings.childGroups();
    settings.endGroup();
    return groups;
}

QStringList StoreSession::allKeys() const
{
    return settings.allKeys();
}

QString StoreSession::fileName() const
{
    return settings.fileName();
}

void StoreSession::setValue(const QString& key, const QVariant& value)
{
    changed = true;
    settings.setValue(key, value);
}

void StoreSession::remove(const QString& key)
{
    changed = true;
    settings.remove(key);
}

void StoreSession::clear()
{
    changed = true;
    settings.clear();
}

}  // namespace Vellora
