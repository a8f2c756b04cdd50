/*
 * Binds the generic rename command to plain meshes: redo and undo both reach the document through
 * the kind's rename.
 */
#pragma once
// Renames a mesh; see RenameElementCommand.
#include "Commands/RenameElementCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"

struct RenameStereoMeshKind {
    using Element = WorkspaceStereoMesh;
    // The textured mesh kind uses the same id; mergeWith still separates them, by the command's
    // class and the element pointer.
    static constexpr int Id = 4321;
    static void rename(WorkspaceDocument& d, const WorkspaceStereoMeshPtr& e, const QString& name)
    {
        renameStereoMesh(d, e, name);
    }
};

class RenameStereoMeshCommand : public RenameElementCommand<RenameStereoMeshKind> {
public:
    RenameStereoMeshCommand(WorkspaceDocument* document, const WorkspaceStereoMeshPtr& element, const QString& newName);
};
