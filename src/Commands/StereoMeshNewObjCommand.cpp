#include "Commands/StereoMeshNewObjCommand.h"

#include <QCoreApplication>

void StereoMeshKind::keepSelected(Engine& mesh, const std::vector<std::uint8_t>& unselected)
{
    mesh.removeVertices(unselected);
}

StereoMeshNewObjCommand::StereoMeshNewObjCommand(const WorkspaceStereoMeshPtr& source,
                                                 const VeskCore::Pointer0<Selection>& selection, int mode)
    : SelectionNewObjCommand(source, selection, mode)
{
    if (mode == 0)
        setText(QCoreApplication::translate("Application", "Mesh via copy"));
    else if (mode == 1)
        setText(QCoreApplication::translate("Application", "Mesh via cut"));
}

StereoMeshNewObjCommand::~StereoMeshNewObjCommand() = default;
