/*
 * Paints an open line through a list of points and builds the hit shape from the same points and
 * pen. setPolyline() is the one place where the points change, and it tells the scene before they
 * do.
 */
#include "Interface/PhotoViews/GraphicsPolylineItem.h"

#include <QPainter>
#include <QPainterPathStroker>

GraphicsPolylineItem::GraphicsPolylineItem(QGraphicsItem* parent) : QAbstractGraphicsShapeItem(parent) {}

GraphicsPolylineItem::GraphicsPolylineItem(const QPolygonF& polyline, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent)
{
    setPolyline(polyline);
}

void GraphicsPolylineItem::setPolyline(const QPolygonF& polyline)
{
    if (polyline == mPolyline)
        return;
    // Must precede the assignment, since boundingRect() is computed from mPolyline.
    prepareGeometryChange();
    mPolyline = polyline;
    update();
}

QRectF GraphicsPolylineItem::boundingRect() const { return mPolyline.boundingRect(); }

QPainterPath GraphicsPolylineItem::shape() const
{
    // first() needs at least one point, so an empty polyline returns early with an empty shape.
    if (mPolyline.isEmpty())
        return QPainterPath();
    QPainterPath path(mPolyline.first());
    for (int i = 1; i < mPolyline.size(); ++i)
        path.lineTo(mPolyline.at(i));
    const QPen p = pen();
    // Built from the whole pen, so width, caps, joins and dashes all shape the hit area.
    QPainterPathStroker stroker(p);
    return stroker.createStroke(path);
}

bool GraphicsPolylineItem::contains(const QPointF& point) const { return QAbstractGraphicsShapeItem::contains(point); }

bool GraphicsPolylineItem::isObscuredBy(const QGraphicsItem* item) const
{
    return QAbstractGraphicsShapeItem::isObscuredBy(item);
}

QPainterPath GraphicsPolylineItem::opaqueArea() const { return QAbstractGraphicsShapeItem::opaqueArea(); }

void GraphicsPolylineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(mPolyline);
}
