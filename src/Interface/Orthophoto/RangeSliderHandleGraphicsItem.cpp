/*
 * Draws a draggable tag with a marker line and a text label as child items, and keeps its position
 * inside a rectangle given in the parent's coordinates. Mouse moves and bounds changes go through
 * setPosClamped. The resulting position change reaches the owner through itemChange and the moved
 * callback, and letting go of the button calls the released callback.
 */
#include "Interface/Orthophoto/RangeSliderHandleGraphicsItem.h"

#include <algorithm>

#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QPolygonF>

#include "Interface/PhotoViews/GraphicsSimpleTextBoxItem.h"

RangeSliderHandleGraphicsItem::RangeSliderHandleGraphicsItem(const QRectF& shape, const QRectF& bounds,
                                                             QGraphicsItem* parent)
    : QGraphicsPolygonItem(parent)
{
    // Runs before the line and the label exist, which is why setLineLength and placeLabel return
    // early on null children.
    setShapeRect(shape);
    mBounds = bounds;
    setPosClamped(pos());
    setCursor(Qt::OpenHandCursor);
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    mLine = new QGraphicsLineItem(this);
    mLine->setPen(mWhitePen);
    setLineLength(0.0);
    mLabel = new GraphicsSimpleTextBoxItem(this);
    mLabel->setBrush(mTextBrush);
    mLabel->setBoxBrush(mBoxBrush);
}

// Empty bounds pin the handle to its parent's origin until setBounds gives it room.
RangeSliderHandleGraphicsItem::RangeSliderHandleGraphicsItem(QGraphicsItem* parent)
    : RangeSliderHandleGraphicsItem(QRectF(), QRectF(), parent)
{
}

RangeSliderHandleGraphicsItem::RangeSliderHandleGraphicsItem(qreal x, qreal y, qreal width, qreal height,
                                                             QGraphicsItem* parent)
    : RangeSliderHandleGraphicsItem(QRectF(x, y, width, height), QRectF(), parent)
{
}

RangeSliderHandleGraphicsItem::RangeSliderHandleGraphicsItem(qreal x, qreal y, qreal width, qreal height,
                                                             qreal boundsX, qreal boundsY, qreal boundsWidth,
                                                             qreal boundsHeight, QGraphicsItem* parent)
    : RangeSliderHandleGraphicsItem(QRectF(x, y, width, height), QRectF(boundsX, boundsY, boundsWidth, boundsHeight),
                                    parent)
{
}

void RangeSliderHandleGraphicsItem::setShapeRect(const QRectF& shape)
{
    mShape = shape;
    const qreal cx = shape.center().x(), cy = shape.center().y();
    // For a shape of left 0, top -5, width 15 and height 10 the outline runs (0, 0), (7.5, 5),
    // (15, 5), (15, -5), (7.5, -5) and back to (0, 0): a box whose left half narrows to a point.
    setPolygon(QPolygonF({QPointF(shape.left(), cy), QPointF(cx, shape.bottom()), QPointF(shape.right(), shape.bottom()),
                          QPointF(shape.right(), shape.top()), QPointF(cx, shape.top()), QPointF(shape.left(), cy)}));
    setLineLength(mLineLength);
    placeLabel();
}

void RangeSliderHandleGraphicsItem::setBounds(const QRectF& bounds)
{
    mBounds = bounds;
    // Shrinking the bounds can move the handle at once, and that move is reported like a drag.
    setPosClamped(pos());
}

void RangeSliderHandleGraphicsItem::setPosClamped(const QPointF& p)
{
    // The left and top edges win if the bounds are inverted, since the maximum is taken last.
    const qreal x = std::max(mBounds.left(), std::min(p.x(), mBounds.right()));
    const qreal y = std::max(mBounds.top(), std::min(p.y(), mBounds.bottom()));
    setPos(x, y);
}

void RangeSliderHandleGraphicsItem::setLineLength(qreal length)
{
    // The length is remembered even without a line item, so setShapeRect can redraw the line from
    // the new point.
    mLineLength = length;
    if (!mLine)
        return;
    const qreal cy = mShape.center().y();
    mLine->setLine(mShape.left(), cy, mShape.left() - length, cy);
    mLine->setVisible(length != 0.0);
}

void RangeSliderHandleGraphicsItem::setFont(const QFont& font)
{
    mLabel->setFont(font);
    placeLabel();
}

void RangeSliderHandleGraphicsItem::setText(const QString& text)
{
    mLabel->setText(text);
    placeLabel();
}

QString RangeSliderHandleGraphicsItem::text() const { return mLabel ? mLabel->text() : QString(); }

void RangeSliderHandleGraphicsItem::placeLabel()
{
    if (!mLabel)
        return;
    QRectF box = QFontMetrics(mLabel->font()).boundingRect(mLabel->text());
    // With a right edge of 15, a gap of 3, a centre at 0 and a text height of 14, the label goes
    // to (18, -7).
    box.moveLeft(mShape.right() + mLabelGap);
    box.moveTop(mShape.center().y() - box.height() / 2);
    mLabel->setPos(box.topLeft());
}

QVariant RangeSliderHandleGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // This notification arrives after the move, so a callback that reads pos() gets the new
    // position. It needs the ItemSendsGeometryChanges flag set in the constructor.
    if (change == ItemPositionHasChanged && mMoved)
        mMoved(value.toPointF());
    return QGraphicsPolygonItem::itemChange(change, value);
}

void RangeSliderHandleGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    setCursor(Qt::ClosedHandCursor);
    // Accepting the press makes this item the mouse grabber; otherwise the moves and the release
    // would not arrive here.
    event->accept();
}

void RangeSliderHandleGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The event position is in item coordinates while the bounds are in the parent's, hence the
    // mapping. The tag's origin jumps to the cursor, as the offset of the grab is not kept.
    setPosClamped(mapToParent(event->pos()));
    event->accept();
}

void RangeSliderHandleGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    QGraphicsPolygonItem::mouseReleaseEvent(event);
    // Called after each release, also when the handle was not moved.
    if (mReleased)
        mReleased();
}
