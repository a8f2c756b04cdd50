/*
 * Shows a list of distances as read-only rows and reports a width that fits them. setDistances
 * rebuilds all rows and then asks the layout to query minimumSizeHint again, which measures the
 * columns. The cells hold plain text taken at that moment, so a later change of a length shows
 * only after another setDistances.
 */
#include "Interface/Common/DistancesTableWidget.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <QMenu>

#include "VeskCore/Utils/MeasureText.h"

DistancesTableWidget::DistancesTableWidget(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(3);
    setHorizontalHeaderLabels({tr("Point #1"), tr("Point #2"), tr("Distance")});
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionsClickable(false);
    // Names and lengths whole on one line: the names as wide as they are,
    // the length never narrower than its title, the table as wide as its
    // columns (minimumSizeHint).
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // The minimum applies to all three columns, not just the last: the title's width plus 24
    // pixels.
    horizontalHeader()->setMinimumSectionSize(horizontalHeader()->fontMetrics().horizontalAdvance(tr("Distance")) + 24);
}

void DistancesTableWidget::setDistances(const QVector<WorkspaceDistancePtr>& distances)
{
    // Removes the cells but keeps the header labels set in the constructor.
    clearContents();
    setRowCount(distances.size());
    for (int row = 0; row < distances.size(); ++row) {
        const WorkspaceDistancePtr& d = distances[row];
        setItem(row, 0, new QTableWidgetItem(d->firstName()));
        setItem(row, 1, new QTableWidgetItem(d->secondName()));
        const std::string length = VeskCore::measureNumber(d->length(), VeskCore::Measure::Length, std::string());
        setItem(row, 2, new QTableWidgetItem(QString::fromStdString(length)));
    }
    // The size hint depends on the cell texts, so the layout has to be told that it changed.
    updateGeometry();
}

QSize DistancesTableWidget::minimumSizeHint() const
{
    const QSize hint = QTableWidget::minimumSizeHint();
    // The last column stretches, so its current width tells how much room it was given and not how
    // much it needs; its minimum and its contents are used instead. Name columns of 80 and 95, a
    // minimum of 70 and a length text of 50 give 80 + 95 + 70 = 245 before frame, row header,
    // scroll bar and grid line.
    const int length = std::max(columnWidth(0), sizeHintForColumn(0)) +
                       std::max(columnWidth(1), sizeHintForColumn(1)) +
                       std::max(horizontalHeader()->minimumSectionSize(), sizeHintForColumn(2));
    // The grid's line past the last column takes a pixel of its own.
    const int width = length + 2 * frameWidth() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0) +
                      verticalScrollBar()->sizeHint().width() + (showGrid() ? 1 : 0);
    return {std::max(hint.width(), width), hint.height()};
}

void DistancesTableWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    QAction* remove = menu.addAction(tr("Remove"));
    // exec returns null when the menu is dismissed, which never equals remove. The signal carries
    // no row, so the receiver has to look up the current one.
    if (menu.exec(event->globalPos()) == remove)
        emit removeCurrent();
}
