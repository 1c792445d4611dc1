#pragma once

#include <QString>

namespace Vellora {

class Update;

// Where the client keeps what it fetches for one account:
// <download path>/Vellora/<hashed API key>/, or another folder of ours in
// place of Vellora when that shared folder is not ours alone (see
// accountFolderIn in privatedirectory.h). Worked out afresh on every call,
// unless a KeptDownloadPath lives.
class LocalFile
{
public:
    LocalFile() = delete;

    // While one lives (in the GUI thread), the download directory is worked
    // out by the first call that asks and taken from there by later calls:
    // for one update, whose download, install and record each ask several
    // times, and each time would read the store and resolve the path anew.
    // The privacy check before a package is written still looks at the
    // folders each time, in the download path read from the store once.
    class KeptDownloadPath
    {
    public:
        KeptDownloadPath();
        ~KeptDownloadPath();
        KeptDownloadPath(const KeptDownloadPath&) = delete;
        KeptDownloadPath& operator=(const KeptDownloadPath&) = delete;
    };

    // The account's download directory, made (0700) when missing.
    // I/O: reads the settings store and makes the download directory.
    static QString getDownloadPath();
    // The download directory and the product folder above it are ours alone
    // (see privatedirectory.h); false with the failing path and the reason
    // otherwise.
    // I/O: reads the settings store and makes the download directory.
    static bool isDownloadPathPrivate(QString* reason = nullptr);
    // The local file of a link: the download directory and the link's file name.
    // I/O: reads the settings store and makes the download directory.
    static QString getDownloadLocation(const QString& url);
    // The package file of an update: the file its download was checked into
    // and recorded as, wherever the download directory was then; for one not
    // downloaded yet, the local file of its link.
    // I/O: reads the settings store and makes the download directory.
    static QString getPackageLocation(const Update& update);
    // The prefix of the HTML views' cache files in the download directory.
    // I/O: reads the settings store and makes the download directory.
    static QString getCachePath();
    // The same, or empty when the download directory is not ours alone: the
    // HTML views then keep nothing on disk.
    // I/O: reads the settings store and makes the download directory.
    static QString getPrivateCachePath();

    // The name a link's file is saved under: the text after the last "/" of
    // the link's encoded form, cut at the first "?" (a blank becomes %20, so
    // both forms of a link name one file). "." and ".." give an empty name,
    // so that a link cannot name a directory.
    static QString fileNameOf(const QString& url);
};

}  // namespace Vellora
