/*
 * Keeps a small per-key file that serves both as a lock between runs and as the store of a shared
 * memory key. A GuardFile is opened first, then a GuardLock is made on it, and segmentKey is
 * called while that lock is held. The lock is what keeps two new runs from each drawing a key of
 * their own.
 */
#include "guardfile.h"

#include "fetch/privatedirectory.h"
#include "run/trustedfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Vellora {

namespace {

// A step of a live run holds the lock for microseconds: a lock that stays
// taken for this long is held by something else, a run stopped mid-step or
// a process that merely holds it.
constexpr std::chrono::milliseconds kLockBound(2000);
constexpr long kLockPauseNanoseconds = 5'000'000;

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// IPC_PRIVATE would give each run a fresh segment instead of a shared one, so that value is drawn
// again.
key_t drawnKey()
{
    key_t key = IPC_PRIVATE;
    while (key == IPC_PRIVATE)
        key = static_cast<key_t>(QRandomGenerator::system()->generate());
    return key;
}

}  // namespace

GuardFile::~GuardFile()
{
    if (descriptor != -1)
        ::close(descriptor);
}

bool GuardFile::open(const QString& hashedKey, QString* why)
{
    const PrivateFolder folder = cacheFolder(QStringLiteral("Vellora"));
    if (!folder.failure.isEmpty()) {
        *why = folder.failure;
        return false;
    }
    pathName = folder.path + QLatin1Char('/') + hashedKey + QStringLiteral(".guard");
    QString refusal;
    const int directory = openPrivateDirectory(folder.path, &refusal);
    if (directory == -1) {
        *why = folder.path + QStringLiteral(": ") + refusal;
        return false;
    }
    // Opened relative to the directory descriptor just checked, so the file lands in that very
    // folder even if its path is changed meanwhile. O_CLOEXEC keeps programs this run starts from
    // inheriting the descriptor and, with it, the lock.
    const QByteArray entry = QFile::encodeName(hashedKey + QStringLiteral(".guard"));
    const int file =
        ::openat(directory, entry.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    // errno is turned into text before close() can overwrite it.
    refusal = file == -1 ? lastError() : QString();
    ::close(directory);
    struct stat status
    {
    };
    if (file != -1)
        refusal = ::fstat(file, &status) == 0 ? notOwnSingleFileReason(status) : lastError();
    if (!refusal.isEmpty()) {
        *why = pathName + QStringLiteral(": ") + refusal;
        if (file != -1)
            ::close(file);
        return false;
    }
    // Set only after every check has passed, so isOpen() stays false after a refusal.
    descriptor = file;
    return true;
}

std::optional<key_t> GuardFile::segmentKey(QString* why) const
{
    key_t key = IPC_PRIVATE;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) == 0 && status.st_size == sizeof key
        && ::pread(descriptor, &key, sizeof key, 0) == sizeof key && key != IPC_PRIVATE)
        return key;
    // New, or not what a run wrote: no run can be using a key from it.
    key = drawnKey();
    // The truncation cuts off what a longer file held beyond the key; otherwise the size test
    // above would reject the key on the next run.
    if (::pwrite(descriptor, &key, sizeof key, 0) == sizeof key && ::ftruncate(descriptor, sizeof key) == 0)
        return key;
    *why = pathName + QStringLiteral(": ") + lastError();
    return std::nullopt;
}

bool GuardFile::lock() const
{
    if (descriptor == -1)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kLockBound;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere or an interrupting signal is worth another try; other errors
        // end the wait at once. With pauses of 5 ms, the bound allows roughly 400 tries.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return false;
        const struct timespec pause = {0, kLockPauseNanoseconds};
        ::nanosleep(&pause, nullptr);  // a signal cuts one pause short, no more
    }
    return true;
}

void GuardFile::unlock() const
{
    ::flock(descriptor, LOCK_UN);
}

// Do not nest two on one GuardFile: flock belongs to the open file, so the second succeeds at once
// and its end releases the lock for both.
GuardLock::GuardLock(const GuardFile& file) : file(file), taken(file.lock()) {}

GuardLock::~GuardLock()
{
    if (taken)
        file.unlock();
}

}  // namespace Vellora
