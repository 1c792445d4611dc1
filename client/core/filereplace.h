#pragma once

#include <QString>

namespace Vellora {

// Copies source over destination through a temporary file beside it, which
// is renamed over the destination only when complete: a failed copy leaves
// the old destination as it was. The copy takes the source's permissions.
// A destination that exists but is no regular file is not replaced.
bool copyFileReplacing(const QString& source, const QString& destination);

}  // namespace Vellora
