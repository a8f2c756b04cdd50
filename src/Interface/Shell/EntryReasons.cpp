/*
 * Turns the reason a menu entry is disabled into its tips and, while the mouse is over it, into
 * the window's status bar text. setEnabled keeps the reason and the entry's own tips as dynamic
 * properties of the action, so no table has to follow the lifetime of entries. watch installs an
 * event filter on a menu, and the filter reads the reason back through reason() on mouse moves.
 */
#include "Interface/Shell/EntryReasons.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusTipEvent>

#include "Interface/Common/PendingActions.h"

namespace {

const char* const kReason = "disabledReason";
const char* const kOwnToolTip = "ownToolTip";
const char* const kOwnStatusTip = "ownStatusTip";

} // namespace

void EntryReasons::setEnabled(QAction* action, const QString& reason)
{
    if (!action)
        return;
    // Only the first call stores the tips. A null string stored as a property still counts as
    // valid, so an entry without tips is not read again later, when its tip may be a reason.
    if (!action->property(kOwnToolTip).isValid()) {
        // The entry's own tips, before any reason replaced them; an unset
        // tool tip reads as the entry's text, which a menu need not repeat.
        const QString own = action->toolTip() == action->iconText() ? QString() : action->toolTip();
        action->setProperty(kOwnToolTip, own);
        action->setProperty(kOwnStatusTip, action->statusTip());
        // Enabled by other means, the entry gets its own tips back.
        QObject::connect(action, &QAction::changed, action, [action] {
            if (action->isEnabled() && !action->property(kReason).toString().isEmpty())
                EntryReasons::setEnabled(action, QString());
        });
    }
    // Must come before the tips are set: setToolTip emits changed, and with the entry still
    // enabled the handler above would take the new reason for a stale one and clear it.
    PendingActions::setEnabled(action, reason.isEmpty());
    action->setProperty(kReason, reason);
    action->setToolTip(reason.isEmpty() ? action->property(kOwnToolTip).toString() : reason);
    action->setStatusTip(reason.isEmpty() ? action->property(kOwnStatusTip).toString() : reason);
}

QString EntryReasons::reason(const QAction* action)
{
    return action && !action->isEnabled() ? action->property(kReason).toString() : QString();
}

EntryReasons::EntryReasons(QMainWindow* window, QObject* parent) : QObject(parent), mWindow(window) {}

void EntryReasons::watch(QMenu* menu, QMainWindow* window)
{
    if (!menu || menu->property("entryReasonsWatched").toBool())
        return;
    menu->setProperty("entryReasonsWatched", true);
    menu->setToolTipsVisible(true);
    menu->installEventFilter(new EntryReasons(window, menu));
    for (QAction* action : menu->actions())
        if (action->menu())
            watch(action->menu(), window);
}

void EntryReasons::showInStatusBar(const QString& text)
{
    if (!mWindow)
        return;
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(mWindow, &tip);
    // Lets the filter clear the status bar only after a reason it has put there itself.
    mShowing = !text.isEmpty();
}

bool EntryReasons::eventFilter(QObject* watched, QEvent* event)
{
    auto* menu = static_cast<QMenu*>(watched);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->pos());
        const QString why = reason(action);
        if (!why.isEmpty())
            showInStatusBar(why);
        else if (mShowing)
            showInStatusBar(QString()); // an enabled entry shows its own
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        if (mShowing)
            showInStatusBar(QString());
        break;
    default:
        break;
    }
    return false;
}
