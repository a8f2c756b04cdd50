#pragma once
// An item that draws one image with its top-left corner at the item's
// origin; its bounding rectangle follows the image's size.
#include <QGraphicsItem>
#include <QImage>

class GraphicsImageItem : public QGraphicsItem {
public:
    explicit GraphicsImageItem(QGraphicsItem* parent = nullptr);
    GraphicsImageItem(const QImage& image, QGraphicsItem* parent = nullptr);

    const QImage& image() const { return mImage; }
    void setImage(const QImage& image);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QImage mImage;
};
