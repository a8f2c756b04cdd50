/*
 * Binds the generic rename command to cameras: redo and undo both go through the kind's rename,
 * with the new or the old name.
 */
#pragma once
// Renames a camera; see RenameElementCommand.
#include "Commands/RenameElementCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceCamera.h"

struct RenameCameraKind {
    using Element = WorkspaceCamera;
    // RenameControlPointKind has the same id; the dynamic_cast in mergeWith keeps the two apart.
    static constexpr int Id = 1234;
    static void rename(WorkspaceDocument& d, const WorkspaceCameraPtr& e, const QString& name)
    {
        renameCamera(d, e, name);
    }
};

class RenameCameraCommand : public RenameElementCommand<RenameCameraKind> {
public:
    RenameCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& element, const QString& newName);
};
