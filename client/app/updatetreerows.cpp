/*
 * Builds the tree in a fixed order of calls: clear, then add for each configuration, then finish.
 * clear comes first because it sets the tree and creates the ignored group that the other calls
 * use. Until finish the group stands outside the tree and gathers rows from every add, which is
 * how it ends up below all products.
 */
#include "updatetreerows.h"

#include "boundedimage.h"
#include "parameters/config.h"
#include "store/settings.h"
#include "updatetree.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

QFont groupFont()
{
    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() + 1);
    return font;
}

}  // namespace

void UpdateTreeRows::clear(QTreeWidget* tree)
{
    this->tree = tree;
    offered = 0;
    productIcons.clear();
    // This deletes the items in the tree, among them the ignored group an earlier finish put
    // there, so a new group is made next.
    tree->clear();
    ignoredGroup = new QTreeWidgetItem;
    ignoredGroup->setText(0, UpdateTree::ignoredGroupText());
    QFont font = groupFont();
    font.setItalic(true);
    ignoredGroup->setData(0, Qt::FontRole, font);
    ignoredGroup->setData(0, Qt::ForegroundRole, QColor(175, 175, 175));
    // Enabled and nothing else: the heading can be neither selected nor checked.
    ignoredGroup->setFlags(Qt::ItemIsEnabled);
}

void UpdateTreeRows::add(Vellora::Config* configuration, Vellora::Settings& settings, const QSet<QString>& leftOut)
{
    const auto isIgnored = [&settings](const QString& code) { return settings.isUpdateIgnored(code); };
    const UpdateTree::ProductRows rows = UpdateTree::productRows(configuration->updates(), isIgnored, leftOut);
    const QString productName = configuration->product().getName();

    // Rows are filled before they join the tree, so that building it
    // reports no changes of row data.
    const auto updateRow = [configuration](const QString& text, const Vellora::Update& update) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, text);
        row->setData(0, UpdateTree::kUpdateRole, QVariant::fromValue(update));
        // The row keeps the bare pointer, so the configuration has to outlive the rows.
        row->setData(0, UpdateTree::kConfigurationRole, QVariant::fromValue(configuration));
        return row;
    };
    // Done before the return below, so a product with nothing but ignored updates still gets its
    // rows in the group.
    for (const Vellora::Update& update : rows.ignored)
        ignoredGroup->addChild(updateRow(UpdateTree::ignoredRowText(productName, update), update));
    if (rows.offered.isEmpty())
        return;

    auto* product = new QTreeWidgetItem;
    product->setText(0, productName);
    product->setData(0, Qt::FontRole, groupFont());
    product->setIcon(0, productIcon(configuration->product()));
    product->setFlags(Qt::ItemIsEnabled);
    for (const Vellora::Update& update : rows.offered) {
        QTreeWidgetItem* row = updateRow(UpdateTree::offeredRowText(update), update);
        // Setting a state is what gives a row its check box; ignored rows are given none.
        row->setCheckState(0, Qt::Checked);
        product->addChild(row);
    }
    offered += rows.offered.size();
    tree->addTopLevelItem(product);
    // Expanding and selecting take effect only on items that are in a tree, so both follow
    // addTopLevelItem. The count of 1 below means the first product, since the ignored group has
    // not joined yet.
    product->setExpanded(true);
    // The first offered update of the first product shows its release notes.
    if (tree->topLevelItemCount() == 1)
        product->child(0)->setSelected(true);
}

void UpdateTreeRows::finish()
{
    tree->addTopLevelItem(ignoredGroup);
    // Hiding has no effect on an item outside a tree, so the group is added first.
    ignoredGroup->setHidden(ignoredGroup->childCount() == 0);
}

bool UpdateTreeRows::isIgnored(const QTreeWidgetItem* row) const
{
    // Product rows and the group itself are top-level items without a parent, so they do not count
    // as ignored.
    return row->parent() == ignoredGroup;
}

QIcon UpdateTreeRows::productIcon(const Vellora::Product& product)
{
    const QString iconFile = product.getLocalIcon();
    auto icon = productIcons.constFind(iconFile);
    // Whatever the load gave is kept, even an empty icon, so a file is tried once until clear
    // empties the hash.
    if (icon == productIcons.cend())
        icon = productIcons.insert(iconFile, QIcon(Vellora::boundedProductIcon(product)));
    return *icon;
}
