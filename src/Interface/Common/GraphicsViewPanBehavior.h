#pragma once
// Gives a plain QGraphicsView a pan: a drag with the chosen button scrolls
// the view, measured in global positions (independent of the view's own
// scrolling), with open and closed hand cursors unless told otherwise. One
// behaviour may serve several views; its pan state is shared.
#include <QObject>
#include <QPoint>

class QGraphicsView;

class GraphicsViewPanBehavior : public QObject {
    Q_OBJECT
public:
    explicit GraphicsViewPanBehavior(QObject* parent = nullptr);

    int button() const { return mButton; }
    void setButton(int button) { mButton = button; }
    bool changesCursor() const { return mChangesCursor; }
    void setChangesCursor(bool changes) { mChangesCursor = changes; }
    void attachTo(QGraphicsView* view);
    void detachFrom(QGraphicsView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int mButton = Qt::LeftButton;
    bool mPanning = false;
    bool mChangesCursor = true;
    QPoint mLastGlobalPosition;
};
