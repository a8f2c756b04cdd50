#pragma once
// The export entries of the project panel and the camera navigator: each
// opens its export dialog modally through the dialog runner, preselecting the
// element it was asked for. GUI thread.
#include "Workspace/WorkspaceObject.h"

class InterfaceServices;

namespace ExportEntries {

void exportMesh(const InterfaceServices& services, const WorkspaceObjectList& elements);
void exportDenseCloud(const InterfaceServices& services, const WorkspaceObjectList& elements);
void exportTexturedMesh(const InterfaceServices& services, const WorkspaceObjectList& elements);
void exportCamerasAndPoints(const InterfaceServices& services);

} // namespace ExportEntries
