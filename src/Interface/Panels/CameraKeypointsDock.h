#pragma once
// The main window's dock of the camera animation: the key-point panel over
// the application's tracker and the window's 3-D view, following the view's
// animation starts and stops. Its object name is the key of the saved
// layout.
#include <memory>

#include <QDockWidget>

class CameraKeypointsWidget;
class CentralWidget;
class KeyPointCamera;
class MainWindow;

class CameraKeypointsDock : public QDockWidget {
    Q_OBJECT
public:
    CameraKeypointsDock(CentralWidget* centralWidget, MainWindow* parent);
    ~CameraKeypointsDock() override;

    CameraKeypointsWidget* keypointsWidget() const { return mWidget; }

private:
    std::unique_ptr<KeyPointCamera> mCamera;
    CameraKeypointsWidget* mWidget = nullptr;
};
