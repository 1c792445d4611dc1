#pragma once

#include "reply/update.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Vellora {

// The update a single-mode run offers: the one with the newest target version
// (the first of equals in the answer's order), unless the user ignored it and
// it is not mandatory. An ignored newest update hides the older ones too.
std::optional<Update> updateToOffer(const QList<Update>& updates,
                                    const std::function<bool(const QString& code)>& isIgnored);

}  // namespace Vellora
