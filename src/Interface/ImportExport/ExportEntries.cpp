/*
 * Opens the export dialogs for meshes, dense clouds, textured meshes, and cameras with points. The
 * three element exports first check that the document holds something of their kind and return
 * silently if not. They then turn the first element of the given list into a preselection and run
 * the dialog, which lives on the stack until the runner returns.
 */
#include "Interface/ImportExport/ExportEntries.h"

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ImportExport/ExportMVSMeshDialog.h"
#include "Interface/ImportExport/ExportMVSPointDialog.h"
#include "Interface/ImportExport/ExportTexturedMeshDialog.h"
#include "Interface/ImportExport/ExportZuZDialog.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace ExportEntries {

void exportMesh(const InterfaceServices& services, const WorkspaceObjectList& elements)
{
    // The index below counts within this list, so ExportMVSMeshDialog has to fetch its meshes with
    // the same flag for the preselection to hit the right row.
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(services.workspaceDocument(), true);
    if (meshes.isEmpty())
        return;
    int index = 0;
    // indexOf gives -1 when the first element is not a listed mesh; max turns that into 0, the
    // first entry. Further elements are ignored.
    if (!elements.isEmpty())
        index = std::max(0, int(meshes.indexOf(elements.front().toStereoMesh())));
    ExportMVSMeshDialog dialog(services, index);
    DialogRunner::run(services.context(), dialog);
}

void exportDenseCloud(const InterfaceServices& services, const WorkspaceObjectList& elements)
{
    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(services.workspaceDocument(), true);
    if (clouds.isEmpty())
        return;
    int index = 0;
    if (!elements.isEmpty())
        index = std::max(0, int(clouds.indexOf(elements.front().toStereoPointCloud())));
    ExportMVSPointDialog dialog(services, index);
    DialogRunner::run(services.context(), dialog);
}

void exportTexturedMesh(const InterfaceServices& services, const WorkspaceObjectList& elements)
{
    if (getNumberOfStereoTexturedMeshes(services.workspaceDocument()) == 0)
        return;
    // This dialog is given a name instead of an index; it stays empty when the first element is
    // not a textured mesh.
    QString name;
    if (!elements.isEmpty())
        if (const WorkspaceStereoTexturedMeshPtr mesh = elements.front().toStereoTexturedMesh())
            name = QString::fromStdString(mesh->getName());
    ExportTexturedMeshDialog dialog(services, name);
    DialogRunner::run(services.context(), dialog);
}

void exportCamerasAndPoints(const InterfaceServices& services)
{
    ExportZuZDialog dialog(services);
    DialogRunner::run(services.context(), dialog);
}

} // namespace ExportEntries
