#pragma once

#include <QString>

namespace Vellora {

// Copies source over destination through a temporary file beside it, which
// is renamed over the destination only when complete: a failed copy leaves
// the old destination as it was. The copy takes the source's permissions.
// A destination that exists but is no regular file is not replaced.
bool copyFileReplacing(const QString& source, const QString& destination);

// Writes contents to a new file beside destination (mode 0600) and renames it
// over destination: whatever stood under the name, a symbolic link included,
// is replaced, never written through.
bool writeFileReplacing(const QString& destination, const QByteArray& contents);

}  // namespace Vellora
