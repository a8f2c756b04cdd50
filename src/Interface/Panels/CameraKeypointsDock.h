#pragma once
// The main window's dock of the camera animation: the key-point panel over
// the application's tracker and the 3-D view the shell hands it. The shell
// connects the view's animation starts and stops to the panel. Its object
// name is the key of the saved layout.
#include <functional>
#include <memory>

#include <QDockWidget>

class CameraKeyPointsTracker;
class CameraKeypointsWidget;
class InterfaceServices;
class KeyPointCamera;
class RenderDocument;

class CameraKeypointsDock : public QDockWidget {
    Q_OBJECT
public:
    // The tracker may be null; renderDocument answers the current 3-D view
    // (null without one).
    CameraKeypointsDock(const InterfaceServices& services, CameraKeyPointsTracker* tracker,
                        std::function<RenderDocument*()> renderDocument, QWidget* parent);
    ~CameraKeypointsDock() override;

    CameraKeypointsWidget* keypointsWidget() const { return mWidget; }

private:
    std::unique_ptr<KeyPointCamera> mCamera;
    CameraKeypointsWidget* mWidget = nullptr;
};
