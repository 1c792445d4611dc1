#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Vellora {

// The contents of path when it is a regular file (a link to one counts) of at
// most maxBytes bytes; nothing when it is anything else. Paths named from
// outside may name a FIFO or a device, whose reading would block the run or
// never end; neither is even opened for reading.
std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxBytes);

}  // namespace Vellora
