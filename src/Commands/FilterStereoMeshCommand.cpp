#include "Commands/FilterStereoMeshCommand.h"

#include "Commands/CommandServices.h"
#include "Commands/CommandView.h"
#include "Workspace/WorkspaceDocument.h"

FilterStereoMeshCommand::FilterStereoMeshCommand(const QString& text, const WorkspaceStereoMeshPtr& stereoMesh,
                                                 const VeskCore::Pointer0<VeskBramor::StereoMesh>& filteredMesh,
                                                 bool recreateRenderObject)
    : mStereoMesh(stereoMesh), mFilteredMesh(filteredMesh), mPreviousMesh(stereoMesh->getStereoMesh()),
      mRecreateRenderObject(recreateRenderObject)
{
    setText(text);
}

void FilterStereoMeshCommand::apply(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh)
{
    mStereoMesh->setStereoMesh(mesh);
    const WorkspaceObject element(mStereoMesh);
    CommandView& view = CommandServices::view();
    if (mRecreateRenderObject)
        view.recreateRenderObject(element);
    view.updateRenderObject(element);
    if (WorkspaceDocument* document = CommandServices::workspaceDocument())
        document->renameStereoMesh(mStereoMesh, QString::fromStdString(mStereoMesh->getName()));
}
