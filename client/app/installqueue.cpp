/*
 * Walks the tree's checked and enabled rows, with take() as the one place that moves the current
 * row.
 */
#include "installqueue.h"

#include "parameters/config.h"
#include "updatetree.h"

#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

namespace {

const QTreeWidgetItemIterator::IteratorFlags kChoosable =
    QTreeWidgetItemIterator::Checked | QTreeWidgetItemIterator::Enabled;

}  // namespace

QTreeWidgetItem* InstallQueue::takeFirst(QTreeWidget* tree)
{
    return take(*QTreeWidgetItemIterator(tree, kChoosable));
}

// Rows before the current one are done or unchecked: no walk from the top.
QTreeWidgetItem* InstallQueue::takeNext()
{
    // The iterator starts at the current row itself, so that row must be unchecked or disabled by
    // now, or it is taken again.
    return take(*QTreeWidgetItemIterator(currentRow, kChoosable));
}

QTreeWidgetItem* InstallQueue::take(QTreeWidgetItem* row)
{
    // When none is left the last row stays current, so update() and configuration() still have one
    // to read.
    if (row)
        currentRow = row;
    return row;
}

Vellora::Update InstallQueue::update() const
{
    return currentRow->data(0, UpdateTree::kUpdateRole).value<Vellora::Update>();
}

Vellora::Config* InstallQueue::configuration() const
{
    return currentRow->data(0, UpdateTree::kConfigurationRole).value<Vellora::Config*>();
}
