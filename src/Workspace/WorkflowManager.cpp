#include "Workspace/WorkflowManager.h"

#include "Workspace/CameraWorkflow.h"
#include "Workspace/RenderWorkflow.h"

WorkflowManager::WorkflowManager(QObject* parent) : QObject(parent) {}

void WorkflowManager::init()
{
    mCameraWorkflow = new CameraWorkflow(this);
    mRenderWorkflow = new RenderWorkflow(this);
}
