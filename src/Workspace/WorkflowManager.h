#pragma once
// Owns the application's render workflow.
#include <QObject>

class RenderWorkflow;

class WorkflowManager : public QObject {
    Q_OBJECT
public:
    explicit WorkflowManager(QObject* parent = nullptr);

    // Creates the render workflow as a child.
    void init();
    RenderWorkflow* renderWorkflow() const { return mRenderWorkflow; }

private:
    RenderWorkflow* mRenderWorkflow = nullptr;
};
