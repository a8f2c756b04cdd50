#pragma once
// Scrolls a scroll area (a graphics view) while the pan button is held on
// its viewport: the content follows the mouse. With the left button as pan
// button the viewport shows an open hand on hover. Acts only once
// installed; every event still reaches the viewport.
#include <QObject>
#include <QPointF>

class QAbstractScrollArea;

class PanBehavior : public QObject {
    Q_OBJECT
public:
    // The view is also the parent. Pan button: the middle one.
    explicit PanBehavior(QAbstractScrollArea* view);

    // The event filter of the view's viewport, with hover events on.
    void install();
    void uninstall();

    int button() const { return mButton; }
    void setButton(int button) { mButton = button; }
    bool isPanning() const { return mPanning; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Viewport coordinates.
    void panStarted(QPointF position);
    // Global screen coordinates.
    void panMoved(QPointF position);
    // Viewport coordinates.
    void panFinished(QPointF position);

private:
    QAbstractScrollArea* mView;
    int mButton;
    bool mPanning = false;
    QPointF mLastPosition;
};
