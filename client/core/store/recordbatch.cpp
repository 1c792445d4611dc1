#include "store/recordbatch.h"

#include "store/settings.h"

namespace Vellora {

namespace {

RecordBatch* openBatch = nullptr;

}  // namespace

RecordBatch::RecordBatch()
{
    Q_ASSERT(!openBatch);
    openBatch = this;
    commitTimer.setSingleShot(true);
    commitTimer.setInterval(kCommitDelayMs);
    QObject::connect(&commitTimer, &QTimer::timeout, [this] { commit(); });
}

RecordBatch::~RecordBatch()
{
    openBatch = nullptr;
    commit();
}

RecordBatch* RecordBatch::open()
{
    return openBatch;
}

void RecordBatch::hold(const QString& key, const QVariant& value)
{
    pending.insert(key, value);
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
    Settings settings;  // one write of the store when it goes
    for (auto entry = pending.cbegin(); entry != pending.cend(); ++entry) {
        if (entry->isValid())
            settings.setValue(entry.key(), *entry);
        else
            settings.remove(entry.key());
    }
    pending.clear();
}

}  // namespace Vellora
