#pragma once
// The "Camera Navigator" dock of the main window (bottom area only): it
// holds the camera navigator, follows the render document for the
// navigator's "Visible" and joins it to the camera workflow: a click flies
// the view to the camera, and the workflow frames the camera flown to and
// narrows the strip to the cameras that see the selection.
#include <QDockWidget>

class CameraNavigator;
class CameraWorkflow;
class RenderDocument;
class RenderElementVisibility;
class WorkspaceDocument;

class CameraNavigatorDock : public QDockWidget {
    Q_OBJECT
public:
    // The document (not owned) outlives the dock.
    explicit CameraNavigatorDock(WorkspaceDocument& document, QWidget* parent = nullptr);
    ~CameraNavigatorDock() override;

    CameraNavigator* cameraNavigator() const { return mNavigator; }
    // Not owned; null detaches.
    void setRenderDocument(RenderDocument* document);
    // Not owned; the workflow's navigator hooks point at this navigator.
    void setCameraWorkflow(CameraWorkflow* workflow);

private:
    CameraNavigator* mNavigator;
    RenderElementVisibility* mVisibility;
};
