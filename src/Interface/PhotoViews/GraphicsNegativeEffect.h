#pragma once
// Draws its item as the exclusive-or of the item's pixels and what lies
// below them (raster paint devices only).
#include <QGraphicsEffect>

class GraphicsNegativeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit GraphicsNegativeEffect(QObject* parent = nullptr);

protected:
    void draw(QPainter* painter) override;
};
