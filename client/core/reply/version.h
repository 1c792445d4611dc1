#pragma once

#include "reply/update.h"

#include <QString>

namespace Vellora {

// Order of dotted version texts, compared part by part as numbers.
class Version
{
public:
    Version() = delete;

    // -1 when a is the newer version, 1 when b is, 0 when they are equal.
    static int compare(const QString& a, const QString& b);

    // Sort predicates over the updates' target versions: toAscending puts the
    // newest target first, toDescending the oldest.
    static bool toAscending(const Update& u1, const Update& u2);
    static bool toDescending(const Update& u1, const Update& u2);
};

}  // namespace Vellora
