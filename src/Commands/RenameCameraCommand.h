#pragma once
// Renames a camera; see RenameElementCommand.
#include "Commands/RenameElementCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceCamera.h"

struct RenameCameraKind {
    using Element = WorkspaceCamera;
    static constexpr int Id = 1234;
    static void rename(WorkspaceDocument& d, const WorkspaceCameraPtr& e, const QString& name)
    {
        d.renameCamera(e, name);
    }
};

class RenameCameraCommand : public RenameElementCommand<RenameCameraKind> {
public:
    RenameCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& element, const QString& newName);
};
