#pragma once
// Gives a plain QGraphicsView a wheel zoom by 25 % steps around the pointer,
// between absolute scale limits (1.0 shows one scene unit per pixel)
// compared with the vertical scale; the upper limit wins when they cross.
#include <QObject>

class QGraphicsView;

class GraphicsViewZoomBehavior : public QObject {
    Q_OBJECT
public:
    explicit GraphicsViewZoomBehavior(QObject* parent = nullptr);

    void setScaleRange(double minimumScale, double maximumScale);
    double minimumScale() const { return mMinimumScale; }
    double maximumScale() const { return mMaximumScale; }
    void attachTo(QGraphicsView* view);
    void detachFrom(QGraphicsView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double mMinimumScale = 0.1;
    double mMaximumScale = 10.0;
};
