/*
 * Implements the store's file format as a pair of QSettings callbacks, so the settings library
 * calls readStore and writeStore whenever it loads or syncs the store. Each write first clears,
 * then leaves behind, its outcome in two function-local statics: a failure reason and the text
 * written. The take functions hand these out once and empty them, so a caller syncs first and
 * takes afterwards.
 */
#include "store/storeformat.h"

#include "parameters/initext.h"
#include "store/iniwriter.h"

#include <QFileDevice>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora::StoreFormat {

namespace {

QString& writeFailure()
{
    static QString failure;
    return failure;
}

QByteArray& writtenText()
{
    static QByteArray text;
    return text;
}

// Always false, so that a check in writeStore can record its reason and give up in one statement.
bool failed(const QString& why)
{
    writeFailure() = why;
    return false;
}

// Reads errno, so call it before anything else can overwrite the failed call's value.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Written past the library's buffer, whose error texts can lose the
// system's reason: a failure leaves it in errno.
bool writeAll(int descriptor, const QByteArray& text)
{
    // write() may accept only part: if 4096 of 10000 bytes go out first, the next call starts at
    // offset 4096 with 5904 left.
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.constData() + done, size_t(text.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying a write that makes no progress might never
        // end.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Keys that do not make a complete line are passed over, as the library does;
// the rest of the store stays readable.
bool readStore(QIODevice& device, QSettings::SettingsMap& map)
{
    const IniText ini = readIniText(device.readAll());
    for (auto value = ini.values.cbegin(); value != ini.values.cend(); ++value)
        map.insert(value.key(), value->size() == 1 ? QVariant(value->first()) : QVariant(*value));
    return true;
}

bool readsBackAs(const QByteArray& text, const QSettings::SettingsMap& map)
{
    const IniText ini = readIniText(text);
    // The loop below looks up only the map's keys; a surplus key in the text shows here, as a
    // difference in count.
    if (!ini.wellFormed || ini.values.size() != map.size())
        return false;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        if (ini.values.value(entry.key()) != iniPieces(*entry))
            return false;
    }
    return true;
}

// The device is the library's temporary file, which it renames over the store
// only when this returns true.
bool writeStore(QIODevice& device, const QSettings::SettingsMap& map)
{
    writeFailure().clear();
    writtenText() = QByteArray();
    const std::optional<QByteArray> text = writeIniText(map);
    if (!text)
        return failed(QStringLiteral("a value has a type the store cannot hold"));
    if (!readsBackAs(*text, map))
        return failed(QStringLiteral("the written text would not read back as the values"));
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (!file)
        return failed(QStringLiteral("the store is not a file"));
    if (!writeAll(file->handle(), *text))
        return failed(systemError());
    // Forces the data to disk before the library renames the file, and brings out errors that
    // write() did not report.
    if (::fsync(file->handle()) != 0)
        return failed(systemError());
    struct stat written = {};
    if (::fstat(file->handle(), &written) != 0)
        return failed(systemError());
    if (written.st_size != text->size())
        return failed(QStringLiteral("%1 of %2 bytes written").arg(written.st_size).arg(text->size()));
    // Set only after every check, so a non-null text is one that reached the temporary file whole.
    writtenText() = *text;
    return true;
}

}  // namespace

QSettings::Format format()
{
    // The static keeps registration to one call, as each call would take another of the library's
    // few custom format slots.
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), readStore, writeStore, Qt::CaseSensitive);
    return registered;
}

QString takeWriteFailure()
{
    return std::exchange(writeFailure(), QString());
}

QString whyNoFileBeside(const QString& storeFile)
{
    QTemporaryFile probe(storeFile + QStringLiteral(".XXXXXX"));
    // On failure the reason is read while probe still lives, before its cleanup can change errno.
    if (probe.open() && ::write(probe.handle(), "\n", 1) == 1)
        return QString();
    return QStringLiteral("no file can be written beside it: ") + systemError();
}

QByteArray takeWrittenText()
{
    return std::exchange(writtenText(), QByteArray());
}

}  // namespace Vellora::StoreFormat
