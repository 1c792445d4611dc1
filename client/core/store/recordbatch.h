#pragma once

#include <QHash>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <optional>

namespace Vellora {

// While open, holds the install records that Settings writes (setUpdate,
// setCachedFile, removeCachedFile) in this process and writes them to the
// store together. Every write of the store rewrites and syncs the whole file,
// tens of milliseconds, which a loop over many installs cannot pay per record.
// What is held reaches the store at most kCommitDelayMs after it was recorded,
// or earlier through commit(), and at the latest when the batch goes.
// One batch at a time, in the GUI thread.
class RecordBatch
{
public:
    static constexpr int kCommitDelayMs = 1000;

    RecordBatch();
    ~RecordBatch();
    RecordBatch(const RecordBatch&) = delete;
    RecordBatch& operator=(const RecordBatch&) = delete;

    // The batch that is open, or null.
    static RecordBatch* open();

    // An invalid value removes the key.
    void hold(const QString& key, const QVariant& value);
    // What is held for key: nothing when nothing is, an invalid value for a removal.
    std::optional<QVariant> held(const QString& key) const;
    void commit();

private:
    QHash<QString, QVariant> pending;
    QTimer commitTimer;
};

}  // namespace Vellora
