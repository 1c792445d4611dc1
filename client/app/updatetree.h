#pragma once

#include "reply/update.h"

#include <QList>
#include <QSet>
#include <QString>
#include <qnamespace.h>

#include <functional>

// What the update manager's tree shows, apart from the widgets.
namespace UpdateTree {

// Where an update row keeps, in column 0, its update and the configuration
// (Vellora::Config*) it came with.
constexpr int kUpdateRole = Qt::UserRole;
constexpr int kConfigurationRole = Qt::UserRole + 1;

// One product version's rows: its updates with the oldest target version
// first, split by the user's ignore marks.
struct ProductRows
{
    QList<Vellora::Update> offered;
    QList<Vellora::Update> ignored;
};

// Updates whose code is in leftOut (installed by this window) get no row.
ProductRows productRows(const QList<Vellora::Update>& updates,
                        const std::function<bool(const QString& code)>& isIgnored, const QSet<QString>& leftOut);

QString offeredRowText(const Vellora::Update& update);
QString ignoredRowText(const QString& productName, const Vellora::Update& update);
// The group of the ignored updates.
QString ignoredGroupText();
// The window's title line for the number of offered updates.
QString counterText(int offered);

}  // namespace UpdateTree
