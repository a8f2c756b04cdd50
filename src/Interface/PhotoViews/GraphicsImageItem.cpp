/*
 * Holds one image and paints it at the item's origin, with a bounding rectangle computed from that
 * image's current size.
 */
#include "Interface/PhotoViews/GraphicsImageItem.h"

#include <QPainter>

GraphicsImageItem::GraphicsImageItem(QGraphicsItem* parent) : QGraphicsItem(parent) {}

GraphicsImageItem::GraphicsImageItem(const QImage& image, QGraphicsItem* parent) : QGraphicsItem(parent), mImage(image)
{
}

void GraphicsImageItem::setImage(const QImage& image)
{
    // Has to come before the assignment: boundingRect() reads mImage, and the scene must still
    // find the old rectangle.
    prepareGeometryChange();
    mImage = image;
    update();
}

QRectF GraphicsImageItem::boundingRect() const { return QRectF(0, 0, mImage.width(), mImage.height()); }

void GraphicsImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->drawImage(QPointF(0, 0), mImage);
}
