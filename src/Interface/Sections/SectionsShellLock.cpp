/*
 * Switches a main window's menu bar and two tool bars found by object name; another kind of window
 * or a missing tool bar is passed over.
 */
#include "Interface/Sections/SectionsShellLock.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

void setSectionsShellEnabled(QWidget* window, bool enabled)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main)
        return;
    if (main->menuBar())
        main->menuBar()->setEnabled(enabled);
    for (const char* name : {"FilesToolBar", "ProjectToolBar"})
        if (auto* bar = main->findChild<QToolBar*>(name))
            bar->setEnabled(enabled);
}
