#pragma once
// An open polyline drawn with the item's pen (no brush). Its shape is the
// stroke of the line with the pen's width, so hit tests, hover and tool
// tips react along the drawn line only.
#include <QAbstractGraphicsShapeItem>
#include <QPolygonF>

class GraphicsPolylineItem : public QAbstractGraphicsShapeItem {
public:
    enum { Type = UserType + 71 };

    explicit GraphicsPolylineItem(QGraphicsItem* parent = nullptr);
    GraphicsPolylineItem(const QPolygonF& polyline, QGraphicsItem* parent = nullptr);

    QPolygonF polyline() const { return mPolyline; }
    void setPolyline(const QPolygonF& polyline);

    // The points' bounding rectangle, without the pen's width.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    bool isObscuredBy(const QGraphicsItem* item) const override;
    QPainterPath opaqueArea() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

private:
    QPolygonF mPolyline;
};
