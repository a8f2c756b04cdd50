/*
 * Keeps parts of the main window hidden and disabled while their object names are listed in one
 * table. Lookups go through isPending, so with the table empty apply changes nothing and
 * setEnabled passes its argument through.
 */
#include "Interface/Common/PendingActions.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QString>
#include <QToolBar>

namespace {

// Every entry of the program is live: nothing waits.
const std::vector<PendingActions::Row> rows = {};

void hideAction(QAction* action)
{
    action->setVisible(false);
    action->setEnabled(false);
}

} // namespace

const std::vector<PendingActions::Row>& PendingActions::table() { return rows; }

bool PendingActions::isPending(const QString& objectName)
{
    // An object without a name is never pending.
    if (objectName.isEmpty())
        return false;
    for (const Row& row : rows)
        if (objectName == QLatin1String(row.objectName))
            return true;
    return false;
}

void PendingActions::setEnabled(QAction* action, bool enabled)
{
    // The table wins over the caller: a pending action stays disabled even when true is passed.
    action->setEnabled(enabled && !isPending(action->objectName()));
}

void PendingActions::apply(const QList<QAction*>& actions, const QList<QToolBar*>& toolBars,
                           const QList<QDockWidget*>& docks)
{
    for (QAction* action : actions)
        if (isPending(action->objectName()))
            hideAction(action);
    for (QToolBar* bar : toolBars)
        if (isPending(bar->objectName())) {
            bar->hide();
            // The toggle action goes too, or the user could bring the bar back from a menu.
            hideAction(bar->toggleViewAction());
        }
    for (QDockWidget* dock : docks)
        if (isPending(dock->objectName())) {
            dock->hide();
            hideAction(dock->toggleViewAction());
        }
}
