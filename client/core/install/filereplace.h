#pragma once

#include <QString>

namespace Vellora {

// Copies source over destination through a temporary file beside it, which
// takes the destination's name only when complete and on disk: a failed copy
// leaves the old destination as it was. The copy takes the source's
// permission bits.
// A destination that exists but is no regular file is not replaced.
bool copyFileReplacing(const QString& source, const QString& destination);

// Writes contents to a new file beside destination (mode 0600) and puts it in
// place of destination: whatever stood under the name, a symbolic link
// included, is replaced, never written through.
bool writeFileReplacing(const QString& destination, const QByteArray& contents);

}  // namespace Vellora
