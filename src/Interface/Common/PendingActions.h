#pragma once
// The menu entries, menus, tool bars and docks of the main window whose
// targets are not built yet, by object name, with what each waits for. They
// exist with their texts, icons, shortcuts and places, but stay hidden and
// disabled; the change that builds a target removes its row.
#include <vector>

#include <QList>

class QAction;
class QDockWidget;
class QString;
class QToolBar;

class PendingActions {
public:
    struct Row {
        const char* objectName;
        const char* waitsFor;
    };

    static const std::vector<Row>& table();
    static bool isPending(const QString& objectName);
    // Enables the action unless it is pending.
    static void setEnabled(QAction* action, bool enabled);
    // Hides and disables every pending one of the window's actions, menus,
    // tool bars and docks (and the View entries of pending tool bars and
    // docks), which the shell hands over. Run after the window is built and
    // after its layout is restored.
    static void apply(const QList<QAction*>& actions, const QList<QToolBar*>& toolBars,
                      const QList<QDockWidget*>& docks);
};
