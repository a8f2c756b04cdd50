/*
 * Opens the report window with a callback that looks up the 3-D view's document at each call, null
 * once the central widget is gone.
 */
#include <QPointer>

#include "Interface/Inspection/ProcessingReportDialog.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"

ProcessingReportDialog* MainWindow::openProcessingReport()
{
    const QPointer<CentralWidget> central = getCentralWidget();
    return ProcessingReportDialog::open(services(), [central]() -> RenderDocument* {
        return central ? central->renderDocument() : nullptr;
    });
}
