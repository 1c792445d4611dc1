#pragma once

#include "store/storelock.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Vellora {

// One visit to the per-user store: read when it opens (again only when another
// process wrote it since, StoreCopy), changed in this process,
// written back at commit() or when it goes, while other processes wait for it
// (StoreLock). The settings library stays inside, so every change is one this
// object knows of and writes: a write of the store replaces it whole or not at
// all, and a failed one is logged as an ERROR line.
class StoreSession : private StoreLock
{
public:
    StoreSession();
    ~StoreSession();
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;

    // Writes the changes made so far; false, after the ERROR line, when the
    // store could not be written and keeps what it held.
    bool commit();

    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    bool contains(const QString& key) const;
    // The groups directly below group, ascending.
    QStringList childGroups(const QString& group);
    QStringList allKeys() const;
    QString fileName() const;

    void setValue(const QString& key, const QVariant& value);
    // Removes key with everything under it.
    void remove(const QString& key);
    void clear();

private:
    QSettings& settings;  // the process's one object on the store (StoreCopy)
    bool changed = false;
};

}  // namespace Vellora
