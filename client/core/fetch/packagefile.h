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

    // Anything but a regular file of ours under the name (a link, say) is
    // removed first: it is replaced, never written through.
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
    QString m_ownError;  // why a step of ours failed, which the file cannot tell
};

// True for a regular file owned by us, judged without following a link.
bool isOwnRegularFile(const QString& path);

// Removes a package that may not be run, and its record in the store, so that
// no later run takes it for a downloaded one.
void discardPackage(const QString& path, const QString& updateCode);

}  // namespace Vellora
