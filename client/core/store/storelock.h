#pragma once

namespace Vellora {

// Makes one settings object's read, changes and write-back one step for all
// processes of the user: the settings library's own merging of concurrent
// writers loses changes when many processes write at once. Held for the life
// of the object; nested objects of one process share the hold.
class StoreLock
{
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
};

}  // namespace Vellora
