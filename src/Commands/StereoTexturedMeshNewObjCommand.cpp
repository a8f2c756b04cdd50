#include "Commands/StereoTexturedMeshNewObjCommand.h"

#include <QCoreApplication>

StereoTexturedMeshNewObjCommand::StereoTexturedMeshNewObjCommand(const WorkspaceStereoTexturedMeshPtr& source,
                                                                 const VeskCore::Pointer0<Selection>& selection,
                                                                 int mode)
    : SelectionNewObjCommand(source, selection, mode)
{
    if (mode == 0)
        setText(QCoreApplication::translate("Application", "Mesh via copy"));
    else if (mode == 1)
        setText(QCoreApplication::translate("Application", "Mesh via cut"));
}

StereoTexturedMeshNewObjCommand::~StereoTexturedMeshNewObjCommand() = default;
