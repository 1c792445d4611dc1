#include "reply/version.h"

#include <QStringList>

namespace Vellora {

namespace {

// Not a number, or too large for an int: 0.
int partValue(const QString& part)
{
    return part.toInt(nullptr, 10);
}

}  // namespace

int Version::compare(const QString& a, const QString& b)
{
    const QStringList partsA = a.split(QLatin1Char('.'));
    const QStringList partsB = b.split(QLatin1Char('.'));
    const int count = qMax(partsA.size(), partsB.size());
    for (int i = 0; i < count; ++i) {
        const bool inA = i < partsA.size();
        const bool inB = i < partsB.size();
        const int valueA = inA ? partValue(partsA.at(i)) : 0;
        const int valueB = inB ? partValue(partsB.at(i)) : 0;
        if (inA && inB) {
            if (valueA != valueB)
                return valueA > valueB ? -1 : 1;
            continue;
        }
        // A part only one side has decides when it is not 0, whatever its sign.
        if (valueA != 0)
            return -1;
        if (valueB != 0)
            return 1;
    }
    return 0;
}

bool Version::toAscending(const Update& u1, const Update& u2)
{
    return compare(u1.getTargetVersion().getVersion(), u2.getTargetVersion().getVersion()) == -1;
}

bool Version::toDescending(const Update& u1, const Update& u2)
{
    return compare(u1.getTargetVersion().getVersion(), u2.getTargetVersion().getVersion()) == 1;
}

}  // namespace Vellora
