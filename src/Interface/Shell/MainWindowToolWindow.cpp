// The main window's one editing tool window.
#include "Interface/Shell/MainWindow.h"

#include <memory>

#include <QDialog>
#include <QMenu>
#include <QPointer>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Shell/ProjectDock.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

QDialog* MainWindow::openToolWindow(const QMetaObject& type, const std::function<QDialog*()>& create,
                                    bool placeAtBottomRight, bool modal, bool closeOnWorkspaceChange)
{
    // Any tool hides the workspace box first (the scene menu's showBBox),
    // even a refused one.
    QMenu* scene = menu(SceneMenuId);
    if (scene && scene->metaObject()->indexOfMethod("showBBox(bool)") >= 0)
        QMetaObject::invokeMethod(scene, "showBBox", Qt::DirectConnection, Q_ARG(bool, false));

    if (!mCurrentToolWindow) {
        // Read before the window is made: it may show its element at once.
        const int section = projectSection();
        QDialog* window = create();
        mCurrentToolWindow = window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (closeOnWorkspaceChange && !modal)
            connect(mDocument, &WorkspaceDocument::changed, window, [this, window] {
                // Never inside the change's emission: on a later turn of the
                // event loop, and only on this window while it is the
                // current one (a closed window waiting for its deletion
                // closes no other).
                if (mCurrentToolWindow != window)
                    return;
                auto* turn = new QObject;
                const QPointer<QDialog> own(window);
                connect(turn, &QObject::destroyed, this, [this, own] {
                    if (own && mCurrentToolWindow == own.data())
                        own->reject();
                });
                turn->deleteLater();
            });
        keepProjectSectionOnCancel(*window, section);
        const auto clear = [this] { mCurrentToolWindow = nullptr; };
        connect(window, &QDialog::accepted, this, clear);
        connect(window, &QDialog::rejected, this, clear);
        if (placeAtBottomRight)
            this->placeAtBottomRight(window);
    } else if (!type.cast(mCurrentToolWindow.data())) {
        showInfoMessageBox(tr("You can't use two editing tools at the same time."), this);
        return nullptr;
    }
    auto* current = static_cast<QDialog*>(mCurrentToolWindow.data());
    current->activateWindow();
    current->setFocus(Qt::OtherFocusReason);
    if (modal) {
        const QPointer<QDialog> run(current);
        DialogRunner::run(context(), *current);
        // A modal run ends with the window closed and gone.
        if (run && mCurrentToolWindow == run.data())
            run->reject();
        if (run && !run->isVisible())
            run->deleteLater();
    } else {
        // Shown first: a hidden window cannot take the keyboard, and window
        // managers do not give it to a new tool window by themselves
        // (Escape would go to the main window).
        current->show();
        current->raise();
        current->activateWindow();
    }
    return qobject_cast<QDialog*>(mCurrentToolWindow.data());
}

int MainWindow::projectSection() const
{
    auto* dock = static_cast<ProjectDock*>(mDocks.value(ProjectDockId));
    return dock && dock->tabWidget() ? dock->tabWidget()->currentIndex() : -1;
}

void MainWindow::keepProjectSectionOnCancel(QDialog& window, int section)
{
    // A tool's preview shows its element, and the project panel opens that
    // element's section: Cancel gives back the section that was open, unless
    // the project changed meanwhile.
    auto* dock = static_cast<ProjectDock*>(mDocks.value(ProjectDockId));
    if (!dock || !dock->tabWidget() || section < 0)
        return;
    const QPointer<ProjectTabWidget> panel(dock->tabWidget());
    auto kept = std::make_shared<int>(section);
    connect(mDocument, &WorkspaceDocument::changed, &window, [kept] { *kept = -1; });
    connect(&window, &QDialog::rejected, this, [panel, kept] {
        if (panel && *kept >= 0)
            panel->setCurrentIndex(*kept);
    });
}
