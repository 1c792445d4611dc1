/*
 * Picks the update to offer by sorting a copy of the list and judging its first entry alone.
 */
#include "reply/updatechoice.h"

#include "reply/version.h"

#include <algorithm>

namespace Vellora {

std::optional<Update> updateToOffer(const QList<Update>& updates,
                                    const std::function<bool(const QString& code)>& isIgnored)
{
    if (updates.isEmpty())
        return std::nullopt;
    QList<Update> ordered = updates;
    // Stable, so that updates with equal target versions keep their order.
    std::stable_sort(ordered.begin(), ordered.end(), Version::toAscending);
    const Update& newest = ordered.first();
    // For a mandatory update isIgnored is not even called.
    if (!newest.isMandatory() && isIgnored(newest.getCode()))
        return std::nullopt;
    return newest;
}

}  // namespace Vellora
