#pragma once
// The basic tool of the 3-D view: turns clicks and moves into picking rays
// and, when asked, into picked scene points. A press without the left
// button ends the tool.
#include <QMetaType>

#include "Rendering/PickingView.h"
#include "Rendering/Tool.h"

class PickerTool : public Tool {
    Q_OBJECT
public:
    // view gives the rays and hits; it must outlive the tool.
    PickerTool(const PickingView* view, bool pickPoints, bool trackWhilePressed, bool finishOnRelease);

    // Every move casts a ray, pressed or not.
    void setTrackMouseMove(bool value) { mTrackMouseMove = value; }
    double pressX() const { return mPressX; }
    double pressY() const { return mPressY; }

signals:
    void rayCasted(const PickingRay& ray);
    void rayCastedMove(const PickingRay& ray);
    void pointPicked(const Eigen::Vector3d& point);
    void pickingStarted();
    void pickingFinished();

protected:
    bool mousePressEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseReleaseEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseMoveEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseDoubleClickEvent(QWidget* view, QMouseEvent* event) override;

private:
    void pick(const PickingRay& ray);

    const PickingView* mView;
    double mPressX = 0;
    double mPressY = 0;
    bool mPickPoints;
    bool mTrackWhilePressed;
    bool mPressedLeft = false;
    bool mTrackMouseMove = false;
    bool mFinishOnRelease;
};

Q_DECLARE_METATYPE(PickingRay)
