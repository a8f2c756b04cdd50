#pragma once
// One handle of RangeSliderGraphicsItem: a tag whose point is the item's
// origin and which extends to the right, with a marker line across the
// track to its left and a value label beyond its right edge. It moves only
// within its bounds; position changes and the release are reported through
// callbacks.
#include <functional>

#include <QBrush>
#include <QGraphicsPolygonItem>
#include <QPen>
#include <QRectF>

class GraphicsSimpleTextBoxItem;
class QGraphicsLineItem;

class RangeSliderHandleGraphicsItem : public QGraphicsPolygonItem {
public:
    enum { Type = UserType + 105 };

    RangeSliderHandleGraphicsItem(const QRectF& shape, const QRectF& bounds, QGraphicsItem* parent = nullptr);
    explicit RangeSliderHandleGraphicsItem(QGraphicsItem* parent = nullptr);
    RangeSliderHandleGraphicsItem(qreal x, qreal y, qreal width, qreal height, QGraphicsItem* parent = nullptr);
    RangeSliderHandleGraphicsItem(qreal x, qreal y, qreal width, qreal height, qreal boundsX, qreal boundsY,
                                  qreal boundsWidth, qreal boundsHeight, QGraphicsItem* parent = nullptr);

    void setShapeRect(const QRectF& shape);
    QRectF shapeRect() const { return mShape; }
    void setBounds(const QRectF& bounds);
    QRectF bounds() const { return mBounds; }
    // Moves to p limited to the bounds.
    void setPosClamped(const QPointF& p);
    // The marker line's length to the left of the point; 0 hides it.
    void setLineLength(qreal length);
    void setFont(const QFont& font);
    void setText(const QString& text);
    QString text() const;
    void setPositionChangedCallback(std::function<void(const QPointF&)> callback) { mMoved = std::move(callback); }
    void setReleasedCallback(std::function<void()> callback) { mReleased = std::move(callback); }

    int type() const override { return Type; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void placeLabel();

    QPen mWhitePen{QColor::fromRgba(0xffffffffu)};
    QBrush mTextBrush{QColor::fromRgba(0xffffffffu)};
    QBrush mBoxBrush{QColor::fromRgba(0x7f000000u)};
    qreal mLabelGap = 3.0;
    std::function<void(const QPointF&)> mMoved;
    std::function<void()> mReleased;
    QRectF mShape;
    QRectF mBounds;
    QGraphicsLineItem* mLine = nullptr;
    qreal mLineLength = 0.0;
    GraphicsSimpleTextBoxItem* mLabel = nullptr;
};
