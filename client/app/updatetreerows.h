#pragma once

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace Vellora {
class Config;
class Product;
class Settings;
}  // namespace Vellora

// Fills the update manager's tree from the answers: a row per product with
// its offered updates below it, checked, and the ignored updates of every
// product in a group of their own that comes last.
class UpdateTreeRows
{
public:
    // Empties tree for new answers, which the calls after this fill.
    void clear(QTreeWidget* tree);
    // The rows of one configuration's answer; updates whose code is in
    // leftOut get none.
    void add(Vellora::Config* configuration, Vellora::Settings& settings, const QSet<QString>& leftOut);
    // The ignored group goes last, hidden while it is empty.
    void finish();

    int offeredCount() const { return offered; }
    bool isIgnored(const QTreeWidgetItem* row) const;

private:
    // Loaded once per rebuild of the tree, whatever number of rows show it.
    QIcon productIcon(const Vellora::Product& product);

    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* ignoredGroup = nullptr;
    int offered = 0;
    QHash<QString, QIcon> productIcons;  // by file, for the tree being built
};
