#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace Vellora {

// The file of one API key's single-instance guard: "<hashed key>.guard" in
// the folder Vellora of the user's cache folder (~/.cache/Vellora), made
// 0700. It holds the System V key of the key's segment, 4 bytes in the
// machine's order, drawn at random by the first run of the key: so the key
// names this file alone, unlike one made from its inode. Other users can
// neither make nor open the file, so none of them can hold its lock; it is
// never removed, so every run of the key finds the same key.
class GuardFile
{
public:
    GuardFile() = default;
    ~GuardFile();
    GuardFile(const GuardFile&) = delete;
    GuardFile& operator=(const GuardFile&) = delete;

    // Opens the file of hashedKey, making it and its folder when missing:
    // inside the folder as checked, never through a link, and only when it is
    // the user's own regular file with one link. False, with why (the path
    // and the reason), when it cannot be had.
    bool open(const QString& hashedKey, QString* why);
    bool isOpen() const { return descriptor != -1; }
    const QString& path() const { return pathName; }

    // The key of the segment, drawn and written when the file holds none
    // (it is new). Only under the file's lock (GuardLock). Nothing, with
    // why, when the file cannot be read or written.
    std::optional<key_t> segmentKey(QString* why) const;

private:
    friend class GuardLock;
    // Takes the file's lock, which another run of the key holds for one step
    // only: tried without blocking, again and again for at most about two
    // seconds. False when it stays another's for longer, or the file is not
    // open.
    bool lock() const;
    void unlock() const;

    int descriptor = -1;
    QString pathName;
};

// Holds the guard file's lock while it lives, when it could be taken.
class GuardLock
{
public:
    explicit GuardLock(const GuardFile& file);
    ~GuardLock();
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;

    bool held() const { return taken; }

private:
    const GuardFile& file;
    const bool taken;
};

}  // namespace Vellora
