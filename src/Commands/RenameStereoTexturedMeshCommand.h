/*
 * Binds the generic rename command to textured meshes: redo and undo both reach the document
 * through the kind's rename, which differs from the plain mesh's.
 */
#pragma once
// Renames a textured mesh; see RenameElementCommand.
#include "Commands/RenameElementCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

struct RenameStereoTexturedMeshKind {
    using Element = WorkspaceStereoTexturedMesh;
    // Same value as the plain mesh kind; the dynamic_cast in mergeWith fails between the two
    // classes, so their renames stay separate steps.
    static constexpr int Id = 4321;
    static void rename(WorkspaceDocument& d, const WorkspaceStereoTexturedMeshPtr& e, const QString& name)
    {
        renameStereoTexturedMesh(d, e, name);
    }
};

class RenameStereoTexturedMeshCommand : public RenameElementCommand<RenameStereoTexturedMeshKind> {
public:
    RenameStereoTexturedMeshCommand(WorkspaceDocument* document, const WorkspaceStereoTexturedMeshPtr& element,
                                    const QString& newName);
};
