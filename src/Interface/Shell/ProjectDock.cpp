#include "Interface/Shell/ProjectDock.h"

#include "Interface/Panels/CameraListDelegate.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Panels/RenderElementVisibility.h"
#include "Rendering/RenderDocument/RenderDocument.h"

ProjectDock::ProjectDock(WorkspaceDocument& document, QWidget* parent) : QDockWidget(parent)
{
    mVisibility = new RenderElementVisibility(this);
    mTabWidget = new ProjectTabWidget(document, *mVisibility, this);
    setObjectName("ProjectDock");
    setWindowTitle(tr("Project"));
    setWidget(mTabWidget);
}

ProjectDock::~ProjectDock() = default;

void ProjectDock::setRenderDocument(RenderDocument* document)
{
    if (RenderDocument* previous = mVisibility->renderDocument())
        disconnect(previous, nullptr, this, nullptr);
    mVisibility->setRenderDocument(document);
    if (document)
        connect(document, qOverload<VisibilityGroups>(&RenderDocument::visibilityChanged), this,
                [this](VisibilityGroups groups) { onVisibilityChanged(int(groups)); });
}

void ProjectDock::setCameraWorkflow(CameraWorkflow* workflow)
{
    mTabWidget->cameraDelegate()->setCameraWorkflow(workflow);
}

void ProjectDock::onVisibilityChanged(int groups)
{
    mTabWidget->setCurrentIndex(0);
    const int pages[][2] = {{SparseCloudGroup, 1}, {DenseCloudGroup, 2}, {MeshGroup, 3}, {TexturedMeshGroup, 4}};
    for (const auto& page : pages)
        if (groups & page[0]) {
            mTabWidget->setCurrentIndex(page[1]);
            return;
        }
}
