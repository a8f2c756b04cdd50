/*
 * Paints a rectangle behind a simple text item, sized by the text's own bounding rectangle. Both
 * setters skip equal values and otherwise schedule a repaint.
 */
#include "Interface/PhotoViews/GraphicsSimpleTextBoxItem.h"

#include <QPainter>

GraphicsSimpleTextBoxItem::GraphicsSimpleTextBoxItem(QGraphicsItem* parent) : QGraphicsSimpleTextItem(parent) {}

GraphicsSimpleTextBoxItem::GraphicsSimpleTextBoxItem(const QString& text, QGraphicsItem* parent)
    : QGraphicsSimpleTextItem(text, parent)
{
}

void GraphicsSimpleTextBoxItem::setBoxPen(const QPen& pen)
{
    if (pen == mBoxPen)
        return;
    // The pen's width may change the painted area.
    prepareGeometryChange();
    mBoxPen = pen;
    update();
}

void GraphicsSimpleTextBoxItem::setBoxBrush(const QBrush& brush)
{
    if (brush == mBoxBrush)
        return;
    // A brush fills the same rectangle whatever its style, so no geometry change is announced
    // here.
    mBoxBrush = brush;
    update();
}

void GraphicsSimpleTextBoxItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setPen(mBoxPen);
    painter->setBrush(mBoxBrush);
    // Drawn before the base class paints, so that the text ends up on top of the fill.
    painter->drawRect(boundingRect());
    QGraphicsSimpleTextItem::paint(painter, option, widget);
}
