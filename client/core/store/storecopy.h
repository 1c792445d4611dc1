#pragma once

#include <QSettings>

namespace Vellora {

// The process's one settings object on the store, kept parsed from one
// opening of the store to the next. Making a settings object per opening
// costs a dozen stat calls and time-zone lookups even when the library keeps
// its parsed copy, and the library notices another process's write only by
// size and millisecond time. Instead, each outermost opening, under the store
// lock, compares the file's stamp (StoreStamp) with the one this process last
// read or wrote; when it differs, or is too recent to trust, the file's text
// is compared with the one last read or written, and only a different text
// makes a new object that reads the store again. GUI thread only.
namespace StoreCopy {

// I/O: stats the store file, and reads it when it may have changed. For an
// opening inside another, the object as it is. Each open() has one close().
QSettings& open();
void close();

// After a write by this process, while it is still open: what was written,
// or, when the write failed, nothing that can be trusted.
void written(bool succeeded);

// Lets go of the object and what it knew, while no opening holds it: the next
// opening makes a new one where the settings library now puts the store. A
// run keeps one path; the tests give each case a path of its own.
void forget();

}  // namespace StoreCopy

}  // namespace Vellora
