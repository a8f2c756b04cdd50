/*
 * Enables or disables the menu bar and the tool bars found by object name; other kinds of window
 * and unknown names are passed over.
 */
#include "Interface/Common/ShellLock.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

void setShellEnabled(QWidget* window, std::initializer_list<const char*> toolBars, bool enabled)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main)
        return;
    if (main->menuBar())
        main->menuBar()->setEnabled(enabled);
    for (const char* name : toolBars)
        if (auto* bar = main->findChild<QToolBar*>(name))
            bar->setEnabled(enabled);
}
