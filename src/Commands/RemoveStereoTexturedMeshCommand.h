/*
 * Fits the generic RemoveElementCommand to textured meshes: the kind struct forwards add and
 * remove to the document's functions and ties no control points to the element.
 */
#pragma once
// Takes a textured mesh out of the project.
#include "Commands/RemoveElementCommand.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

struct RemoveStereoTexturedMeshKind {
    using Element = WorkspaceStereoTexturedMesh;
    // Agrees with on, which answers false for every point; the two have to change together.
    static constexpr bool WithControlPoints = false;
    static void add(WorkspaceDocument& d, const WorkspaceStereoTexturedMeshPtr& e) { addStereoTexturedMesh(d, e); }
    static void remove(WorkspaceDocument& d, const WorkspaceStereoTexturedMeshPtr& e) { removeStereoTexturedMesh(d, e); }
    static bool on(const WorkspaceControlPoint& point, const WorkspaceStereoTexturedMesh* element) { return false; }
};

class RemoveStereoTexturedMeshCommand : public RemoveElementCommand<RemoveStereoTexturedMeshKind> {
public:
    RemoveStereoTexturedMeshCommand(WorkspaceDocument* document, const WorkspaceStereoTexturedMeshPtr& element);
};
