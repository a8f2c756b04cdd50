/*
 * Fits the generic RemoveElementCommand to meshes: the kind struct supplies the element type, the
 * document's add and remove, and the test for control points on the mesh.
 */
#pragma once
// Takes a mesh out of the project with the control points that lie on it.
#include "Commands/RemoveElementCommand.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

struct RemoveStereoMeshKind {
    using Element = WorkspaceStereoMesh;
    static constexpr bool WithControlPoints = true;
    static void add(WorkspaceDocument& d, const WorkspaceStereoMeshPtr& e) { addStereoMesh(d, e); }
    static void remove(WorkspaceDocument& d, const WorkspaceStereoMeshPtr& e) { removeStereoMesh(d, e); }
    static bool on(const WorkspaceControlPoint& point, const WorkspaceStereoMesh* element)
    {
        // The type test comes first, so toStereoMesh is reached only for mesh objects; the pointer
        // comparison then matches this very mesh.
        const WorkspaceObject o = point.toWorkspaceObject();
        return o.isStereoMesh() && o.toStereoMesh().get() == element;
    }
};

class RemoveStereoMeshCommand : public RemoveElementCommand<RemoveStereoMeshKind> {
public:
    RemoveStereoMeshCommand(WorkspaceDocument* document, const WorkspaceStereoMeshPtr& element);
};
