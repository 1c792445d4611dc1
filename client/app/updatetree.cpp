/*
 * Decides which updates of a product get a row and in what order, and words the rows and the title
 * line. productRows works on a sorted copy, so the caller's list keeps its order, and it asks the
 * caller through isIgnored instead of reading settings itself.
 */
#include "updatetree.h"

#include "reply/version.h"

#include <QCoreApplication>

#include <algorithm>

namespace UpdateTree {

namespace {

// The texts belong to the window's translation context.
QString translated(const char* text)
{
    return QCoreApplication::translate("MultiAppDialog", text);
}

QString sizeSuffix(const Vellora::Update& update)
{
    return translated(" (Size: %1)").arg(update.getFileSize());
}

}  // namespace

ProductRows productRows(const QList<Vellora::Update>& updates,
                        const std::function<bool(const QString& code)>& isIgnored, const QSet<QString>& leftOut)
{
    QList<Vellora::Update> ordered = updates;
    // Stable, so updates that the comparison ranks as equal keep the order they came in.
    std::stable_sort(ordered.begin(), ordered.end(), Vellora::Version::toDescending);
    ProductRows rows;
    for (const Vellora::Update& update : qAsConst(ordered)) {
        // Tested before the ignore mark, so a left-out update appears in neither list.
        if (leftOut.contains(update.getCode()))
            continue;
        (isIgnored(update.getCode()) ? rows.ignored : rows.offered).append(update);
    }
    return rows;
}

QString offeredRowText(const Vellora::Update& update)
{
    // Only the suffix goes through arg, so a percent sign in the title stays as it is.
    return update.getTitle() + sizeSuffix(update);
}

QString ignoredRowText(const QString& productName, const Vellora::Update& update)
{
    return productName + QStringLiteral(": ") + update.getTitle() + sizeSuffix(update);
}

QString ignoredGroupText()
{
    return translated("Ignored");
}

QString counterText(int offered)
{
    // 1 has a sentence of its own, 0 or less counts as up to date, and 3 gives "There are 3 new
    // software updates available".
    if (offered == 1)
        return translated("There is a new software update available");
    if (offered <= 0)
        return translated("Your software is up to date");
    return translated("There are %1 new software updates available").arg(offered);
}

}  // namespace UpdateTree
