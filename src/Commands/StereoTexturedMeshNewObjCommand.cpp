/*
 * Passes its arguments to the shared copying command, instantiated for textured meshes; the
 * mesh-specific steps are static functions in the header.
 */
#include "Commands/StereoTexturedMeshNewObjCommand.h"

StereoTexturedMeshNewObjCommand::StereoTexturedMeshNewObjCommand(const WorkspaceStereoTexturedMeshPtr& source,
                                                                 const VeskCore::Pointer0<Selection>& selection,
                                                                 SelectionNewObjMode mode)
    : SelectionNewObjCommand(source, selection, mode)
{
}

StereoTexturedMeshNewObjCommand::~StereoTexturedMeshNewObjCommand() = default;
