#pragma once
// Owns the application's workflow objects: the camera workflow, which moves
// the active 3-D viewport to a camera, and the render workflow.
#include <QObject>

class CameraWorkflow;
class RenderWorkflow;

class WorkflowManager : public QObject {
    Q_OBJECT
public:
    explicit WorkflowManager(QObject* parent = nullptr);

    // Creates the camera workflow, then the render workflow, as children.
    void init();
    CameraWorkflow* cameraWorkflow() const { return mCameraWorkflow; }
    RenderWorkflow* renderWorkflow() const { return mRenderWorkflow; }

private:
    CameraWorkflow* mCameraWorkflow = nullptr;
    RenderWorkflow* mRenderWorkflow = nullptr;
};
