#pragma once

#include "install/placeholders.h"
#include "reply/update.h"

namespace Vellora::Placeholders {

// Worked out afresh on every call: the store, the download directory (made
// when missing), the system probes and the process environment.
GeneralValues currentGeneralValues();

// The update's values; its file is its package file (LocalFile::getPackageLocation).
UpdateValues currentUpdateValues(const Update& update);

}  // namespace Vellora::Placeholders
