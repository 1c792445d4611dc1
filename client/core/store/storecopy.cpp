#include "store/storecopy.h"

#include "parameters/clientinfo.h"
#include "store/storeformat.h"
#include "store/storestamp.h"

#include <QByteArray>
#include <QFile>

#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>

namespace Vellora::StoreCopy {

namespace {

// The store as this process last read or wrote it.
struct Known
{
    StoreStamp stamp;
    std::int64_t checkedAtNs = 0;  // the system clock before the stamp was taken
    QByteArray text;
};

std::unique_ptr<QSettings> kept;
std::optional<Known> known;
int openings = 0;

// A new object reads the store, unless the library still keeps a copy of a
// file of the same size and millisecond.
std::unique_ptr<QSettings> newObject()
{
    return std::make_unique<QSettings>(StoreFormat::format(), QSettings::UserScope, ClientInfo::organization(),
                                       ClientInfo::application());
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library, which keeps its copy while the size and the millisecond of
// the modification time stay, would not see a write of the same size within
// the same millisecond: the time is moved on by one millisecond so that it
// reads the file again.
void showChangeToTheLibrary(const QString& path, const StoreStamp& before, StoreStamp& now)
{
    constexpr std::int64_t kNsPerMs = 1000000;
    if (!now.exists || now.size != before.size || now.modifiedNs / kNsPerMs != before.modifiedNs / kNsPerMs)
        return;
    const std::int64_t moved = now.modifiedNs + kNsPerMs;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(moved / 1000000000), long(moved % 1000000000)}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0)
        now = StoreStamp::of(path);
}

void checkAgainstTheFile()
{
    const bool made = !kept;
    if (made)
        kept = newObject();
    const QString path = kept->fileName();
    const std::int64_t checkedAtNs = systemClockNs();
    StoreStamp now = StoreStamp::of(path);
    if (!made && known && now.sameAs(known->stamp) && known->stamp.settledAt(known->checkedAtNs))
        return;
    const QByteArray text = contentOf(path);
    const bool sameText = known && now.exists == known->stamp.exists && text == known->text;
    if (!made && !sameText) {
        if (known)
            showChangeToTheLibrary(path, known->stamp, now);
        kept.reset();  // the library's copy goes with the last object on it, unless it caches it
        kept = newObject();
    }
    known = Known{now, checkedAtNs, text};
}

}  // namespace

QSettings& open()
{
    if (openings++ == 0)
        checkAgainstTheFile();
    return *kept;
}

void close()
{
    --openings;
}

void written(bool succeeded)
{
    const QByteArray text = StoreFormat::takeWrittenText();
    if (!succeeded || text.isNull()) {
        known.reset();  // the next opening makes a new object, which reads the store
        return;
    }
    const std::int64_t checkedAtNs = systemClockNs();
    known = Known{StoreStamp::of(kept->fileName()), checkedAtNs, text};
}

void forget()
{
    kept.reset();
    known.reset();
}

}  // namespace Vellora::StoreCopy
