/*
 * Gives the table a custom context menu whose clone entry is passed on in two ways, as a signal
 * and as a call by name to a slot of the parent widget.
 */
#include "Interface/ProjectSetup/Calibration/CalibrationsTableWidget.h"

#include <QMenu>
#include <QMetaObject>

CalibrationsTableWidget::CalibrationsTableWidget(QWidget* parentPage) : QTableWidget(parentPage)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CalibrationsTableWidget::showContextMenu);
}

QMenu* CalibrationsTableWidget::createContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    connect(menu->addAction(tr("Select All")), &QAction::triggered, this, &QAbstractItemView::selectAll);
    connect(menu->addAction(tr("Unselect All")), &QAction::triggered, this, &QAbstractItemView::clearSelection);
    connect(menu->addAction(tr("Clone calibrations")), &QAction::triggered, this,
            &CalibrationsTableWidget::requestClone);
    return menu;
}

void CalibrationsTableWidget::showContextMenu(const QPoint& position)
{
    QMenu* menu = createContextMenu(this);
    // exec blocks until the menu closes, so the menu can be deleted right after it.
    menu->exec(viewport()->mapToGlobal(position));
    delete menu;
}

void CalibrationsTableWidget::requestClone()
{
    emit cloneCalibrationsRequested();
    QWidget* page = parentWidget();
    // Looked up by name, so the table needs no knowledge of the page's class. A page with this
    // slot must not also connect it to the signal, or each request would run it twice.
    if (page && page->metaObject()->indexOfMethod("cloneCalibrations()") >= 0)
        QMetaObject::invokeMethod(page, "cloneCalibrations");
}
