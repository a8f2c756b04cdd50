// The main window's drag-and-drop events.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "Interface/Shell/DropHandler.h"
#include "Interface/Shell/MainWindow.h"

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Returning without accepting refuses the drag, so no drop follows for data without URLs or
    // with URLs the handler declines.
    if (!data || !data->hasUrls() || !mDropHandler->accepts(data->urls()))
        return;
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls())
        return;
    // The drag source is released first: the handling may open dialogs.
    const QList<QUrl> urls = data->urls();
    // The queued call is bound to the application object, so it can still run after the window is
    // deleted; the guarded pointer is null by then and the drop is skipped. The URLs are captured
    // by value because the event's data doesn't outlive this handler.
    QPointer<MainWindow> window(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window, urls] {
            if (window)
                processDroppedFiles(window, urls);
        },
        Qt::QueuedConnection);
    event->acceptProposedAction();
}

void MainWindow::processDroppedFiles(MainWindow* window, const QList<QUrl>& urls)
{
    if (window && !urls.isEmpty())
        window->mDropHandler->process(urls);
}
