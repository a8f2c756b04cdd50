/*
 * Composes the item's source with the pixels already painted by XOR, then restores the painter for
 * whatever is drawn next.
 */
#include "Interface/PhotoViews/GraphicsNegativeEffect.h"

#include <QPainter>

GraphicsNegativeEffect::GraphicsNegativeEffect(QObject* parent) : QGraphicsEffect(parent) {}

void GraphicsNegativeEffect::draw(QPainter* painter)
{
    painter->save();
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    drawSource(painter);
    painter->restore();
}
