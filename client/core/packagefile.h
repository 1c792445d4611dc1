#pragma once

#include <QSaveFile>
#include <QString>

namespace Vellora {

// A package being written to disk as it arrives. It appears under its name
// only when committed complete; until then, and after any failure, nothing
// is there.
class PackageFile
{
public:
    explicit PackageFile(const QString& path);

    bool open();
    // Writes a chunk; every mebibyte reaches the disk before more is taken.
    bool write(const QByteArray& chunk);
    bool commit();
    void discard();

    QString path() const { return m_file.fileName(); }
    QString errorString() const;

private:
    QSaveFile m_file;
    qint64 m_unsynced = 0;
    QString m_syncError;  // the file cannot be told why fsync failed
};

}  // namespace Vellora
