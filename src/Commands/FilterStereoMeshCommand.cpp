/*
 * Swaps between two finished meshes through apply, which redo calls with the filtered one and undo
 * with the previous one.
 */
#include "Commands/FilterStereoMeshCommand.h"

#include "Commands/CommandSupport.h"

#include "Workspace/WorkspaceDocument.h"

// The previous mesh is read here, not at redo, so the element must be non-null and still hold its
// unfiltered mesh.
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
    // Set before the announcement, so whoever reacts to it finds the new mesh.
    mStereoMesh->setStereoMesh(mesh);
    // The document announces the exchange; the view rebuilds or redraws the
    // mesh from its signal.
    CommandSupport::changed(*this, WorkspaceObject(mStereoMesh),
                            mRecreateRenderObject ? WorkspaceDocument::ElementChange::Replaced
                                                  : WorkspaceDocument::ElementChange::Data);
}
