#pragma once
// Gives a plain QGraphicsView a click: a release of the chosen button on the
// viewport is reported as a point in viewport pixels (map it with the
// view). Presses and releases of that button are consumed, so the view and
// its items never see them while the behaviour is attached.
#include <QObject>
#include <QPointF>

class QGraphicsView;

class GraphicsViewClickBehavior : public QObject {
    Q_OBJECT
public:
    explicit GraphicsViewClickBehavior(QObject* parent = nullptr);

    int button() const { return mButton; }
    void setButton(int button) { mButton = button; }
    void attachTo(QGraphicsView* view);
    void detachFrom(QGraphicsView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void clicked(QPointF point);

private:
    int mButton = Qt::LeftButton;
};
