#pragma once

#include <QString>

#include <sys/types.h>

namespace Vellora {

// The file of one API key's single-instance guard: "<hashed key>.guard" in
// the folder Vellora of the user's cache folder (~/.cache/Vellora), made
// 0700. Other users can neither make nor open it, so none of them can hold
// its lock; and since it is never removed, its inode names the same segment
// for every run of the key.
class GuardFile
{
public:
    GuardFile() = default;
    ~GuardFile();
    GuardFile(const GuardFile&) = delete;
    GuardFile& operator=(const GuardFile&) = delete;

    // Opens the file of hashedKey, making it and its folder when missing.
    // False, with why (the path and the reason), when it cannot be had.
    bool open(const QString& hashedKey, QString* why);
    bool isOpen() const { return descriptor != -1; }

    // The System V key of the segment (ftok of the file, project 'Q').
    key_t segmentKey() const { return key; }

private:
    friend class GuardLock;
    // Takes the file's lock, waiting for the run that holds it; another run
    // of the key holds it only for one step of the guard.
    void lock() const;
    void unlock() const;

    int descriptor = -1;
    key_t key = -1;
};

// Holds the guard file's lock while it lives; nothing when the file is not open.
class GuardLock
{
public:
    explicit GuardLock(const GuardFile& file);
    ~GuardLock();
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;

private:
    const GuardFile& file;
};

}  // namespace Vellora
