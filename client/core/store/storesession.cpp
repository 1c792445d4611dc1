/*
 * Passes reads and changes to the process's shared QSettings object and notes in one flag whether
 * anything needs writing. commit() syncs, reports the outcome to StoreCopy and logs a failure; the
 * destructor calls it as well.
 */
#include "store/storesession.h"

#include "run/logging.h"
#include "store/storecopy.h"
#include "store/storeformat.h"

namespace Vellora {

// The StoreLock base is constructed first and destroyed last, so the lock covers both the opening
// and the final commit.
StoreSession::StoreSession() : settings(StoreCopy::open()) {}

StoreSession::~StoreSession()
{
    commit();
    StoreCopy::close();
}

bool StoreSession::commit()
{
    if (!changed)
        return true;
    // Cleared before the outcome is known: after a failed commit the destructor does not try again
    // unless something changed since.
    changed = false;
    settings.sync();
    const bool written = settings.status() == QSettings::NoError;
    StoreCopy::written(written);
    if (written)
        return true;
    QString failure = StoreFormat::takeWriteFailure();
    if (failure.isEmpty())
        failure = StoreFormat::whyNoFileBeside(settings.fileName());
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
    // The group prefix applies to every later key on the shared object until endGroup().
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
