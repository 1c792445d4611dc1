#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <optional>

namespace Vellora {

// Install records held in this process to be written to the store together:
// every write of the store rewrites and syncs the whole file, tens of
// milliseconds, which a loop over many installs cannot pay per record.
// Settings::openRecordBatch() opens the process's one batch, and while it
// lives, Settings holds its install records here (setUpdate, setCachedFile,
// removeCachedFile) and reads them back from here. What is held reaches the
// store at most kCommitDelayMs after it was recorded, or earlier through
// commit(), and at the latest when the batch goes. GUI thread only.
class RecordBatch : public QObject
{
public:
    static constexpr int kCommitDelayMs = 1000;

    ~RecordBatch() override;

    // An invalid value removes the key.
    void hold(const QString& key, const QVariant& value);
    // What is held for key: nothing when nothing is, an invalid value for a removal.
    std::optional<QVariant> held(const QString& key) const;
    void commit();
    // False once a write of held records failed: they are lost.
    bool allWritten() const { return !writeFailed; }

private:
    friend class Settings;  // opens it: a batch nobody records into is no use
    RecordBatch();

    QHash<QString, QVariant> pending;
    QTimer commitTimer;
    bool writeFailed = false;
};

}  // namespace Vellora
