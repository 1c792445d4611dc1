/*
 * Collects values by key, a later one replacing an earlier one, and writes them through one
 * StoreSession when the timer fires, when commit() is called or on destruction.
 */
#include "store/recordbatch.h"

#include "store/storesession.h"

namespace Vellora {

RecordBatch::RecordBatch()
{
    commitTimer.setSingleShot(true);
    commitTimer.setInterval(kCommitDelayMs);
    QObject::connect(&commitTimer, &QTimer::timeout, this, &RecordBatch::commit);
}

RecordBatch::~RecordBatch()
{
    commit();
}

void RecordBatch::hold(const QString& key, const QVariant& value)
{
    pending.insert(key, value);
    // A running timer is not restarted: steady recording would otherwise keep pushing the write
    // back beyond the delay.
    if (!commitTimer.isActive())
        commitTimer.start();
}

std::optional<QVariant> RecordBatch::held(const QString& key) const
{
    const auto entry = pending.constFind(key);
    if (entry == pending.cend())
        return std::nullopt;
    return *entry;
}

void RecordBatch::commit()
{
    commitTimer.stop();
    if (pending.isEmpty())
        return;
    StoreSession store;  // one write of the store
    for (auto entry = pending.cbegin(); entry != pending.cend(); ++entry) {
        if (entry->isValid())
            store.setValue(entry.key(), *entry);
        else
            store.remove(entry.key());
    }
    // Emptied whatever the outcome, so a failed write is not retried.
    pending.clear();
    if (!store.commit())
        writeFailed = true;
}

}  // namespace Vellora
