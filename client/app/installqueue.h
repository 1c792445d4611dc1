#pragma once

#include "reply/update.h"

#include <QSet>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace Vellora {
class Config;
}  // namespace Vellora

// The update manager's installation loop as a queue of the tree's rows: the
// checked and enabled ones, taken one at a time in tree order when the loop
// gets to them, so that a row unchecked meanwhile is left out; and the one
// state the loop is in.
class InstallQueue
{
public:
    enum class State
    {
        Idle,         // before the first pass, and once a pass found no row left
        Downloading,  // the current row's package
        Installing,   // the current row's command, until the next pass
        Stopped,      // by a failure; a new pass goes on with the rows left
    };

    State state() const { return current; }
    void setState(State state) { current = state; }
    // The rows the loop works on stay as they are meanwhile.
    bool isRunning() const { return current == State::Downloading || current == State::Installing; }

    // The first row to work on, from the top of tree or after the current
    // row; null when none is left. It becomes the current row.
    QTreeWidgetItem* takeFirst(QTreeWidget* tree);
    QTreeWidgetItem* takeNext();
    QTreeWidgetItem* row() const { return currentRow; }
    // What the current row carries.
    Vellora::Update update() const;
    Vellora::Config* configuration() const;

    // Installed through this window: never offered again.
    void markInstalled(const QString& code) { installed.insert(code); }
    const QSet<QString>& installedCodes() const { return installed; }

private:
    QTreeWidgetItem* take(QTreeWidgetItem* row);

    State current = State::Idle;
    QTreeWidgetItem* currentRow = nullptr;
    QSet<QString> installed;
};
