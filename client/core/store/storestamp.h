#pragma once

#include <QString>

#include <cstdint>

namespace Vellora {

// What stat says of the store file. Another write, in place or by a renamed
// new file, changes its inode, size or times, except for one that lands
// within the same tick of the file system's clock: settledAt() says when a
// stamp is old enough that no later write can repeat it.
struct StoreStamp
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    // I/O: stats path; a stamp that does not exist when it cannot.
    static StoreStamp of(const QString& path);

    bool sameAs(const StoreStamp& other) const;
    // True when a write after checkedAtNs, a time of the system clock taken
    // before this stamp, cannot give a file with the same stamp.
    bool settledAt(std::int64_t checkedAtNs) const;
};

// The system clock, which the file times are taken from.
std::int64_t systemClockNs();

}  // namespace Vellora
