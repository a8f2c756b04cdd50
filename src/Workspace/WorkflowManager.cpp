/*
 * Creates the workflow in a separate step: renderWorkflow() is null until init() has run.
 */
#include "Workspace/WorkflowManager.h"

#include "Workspace/RenderWorkflow.h"

WorkflowManager::WorkflowManager(QObject* parent) : QObject(parent) {}

void WorkflowManager::init()
{
    mRenderWorkflow = new RenderWorkflow(this);
}
