#pragma once
// An event filter for a spin box: dragging with the middle button steps
// the value, one single step per pixel of vertical movement (up raises it).
// Other buttons, and every event while disabled, pass on.
#include <QObject>
#include <QPoint>

class SpinBoxDragBehavior : public QObject {
    Q_OBJECT
public:
    explicit SpinBoxDragBehavior(QObject* parent = nullptr);

    // Disabled, it handles nothing; a drag in progress keeps its state and
    // cursor until it is enabled again and the button is released.
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }
    bool isDragging() const { return mDragging; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mEnabled = true;
    bool mDragging = false;
    QPoint mLastPosition;
};
