#pragma once
// A simple text item drawn on a box with its own pen and brush. With the
// default pen (none) and brush (none) it looks like a plain simple text item.
#include <QBrush>
#include <QGraphicsSimpleTextItem>
#include <QPen>

class GraphicsSimpleTextBoxItem : public QGraphicsSimpleTextItem {
public:
    enum { Type = UserType + 72 };

    explicit GraphicsSimpleTextBoxItem(QGraphicsItem* parent = nullptr);
    GraphicsSimpleTextBoxItem(const QString& text, QGraphicsItem* parent = nullptr);

    QPen boxPen() const { return mBoxPen; }
    void setBoxPen(const QPen& pen);
    QBrush boxBrush() const { return mBoxBrush; }
    void setBoxBrush(const QBrush& brush);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

private:
    QPen mBoxPen = QPen(Qt::NoPen);
    QBrush mBoxBrush;
};
