/*
 * Supplies the mesh step of the copying command; the rest comes from the base template.
 */
#include "Commands/StereoMeshNewObjCommand.h"

void StereoMeshKind::keepSelected(Engine& mesh, const std::vector<std::uint8_t>& unselected)
{
    // The mask marks the vertices to drop, so the selected ones remain.
    mesh.removeVertices(unselected);
}

StereoMeshNewObjCommand::StereoMeshNewObjCommand(const WorkspaceStereoMeshPtr& source,
                                                 const VeskCore::Pointer0<Selection>& selection,
                                                 SelectionNewObjMode mode)
    : SelectionNewObjCommand(source, selection, mode)
{
}

StereoMeshNewObjCommand::~StereoMeshNewObjCommand() = default;
