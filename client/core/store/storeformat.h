#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace Vellora {

// The settings store's file format: the settings library's INI text, written
// by writeIniText() instead of the library's writer, which renames a cut file
// over the store when the disk is full. A write succeeds only when the whole
// text is on disk in the temporary file that then replaces the store; any
// failure leaves the store as it was.
namespace StoreFormat {

// Registered on first use, under the native format's file name.
QSettings::Format format();

// Why the last write of this process failed, once; empty when it did not, or
// when it failed before the text was written.
QString takeWriteFailure();

// The library does not say why it could not make its lock file or its
// temporary file beside the store: making and writing one the same way gives
// the system's reason. Empty when that works, and the failure was elsewhere.
// I/O: makes, writes and removes a file beside the store.
QString whyNoFileBeside(const QString& storeFile);

// The text of the last write of this process that succeeded, once; null when
// none did since the last call.
QByteArray takeWrittenText();

}  // namespace StoreFormat

}  // namespace Vellora
