/*
 * Runs the pre-paint function, if one is set, before the base class draws, so scene changes reach
 * the same paint.
 */
#include "Interface/Orthophoto/DEMViewerGraphicsView.h"

DEMViewerGraphicsView::DEMViewerGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setCursor(Qt::CrossCursor);
    setBackgroundBrush(QColor(30, 30, 30, 255));
}

void DEMViewerGraphicsView::paintEvent(QPaintEvent* event)
{
    if (mPrePaint)
        mPrePaint(event);
    QGraphicsView::paintEvent(event);
}
