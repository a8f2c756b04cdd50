/*
 * Binds the generic rename command to control points: the base calls the kind's rename with the
 * new name on redo and the old one on undo.
 */
#pragma once
// Renames a control point; see RenameElementCommand.
#include "Commands/RenameElementCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceControlPoint.h"

struct RenameControlPointKind {
    using Element = WorkspaceControlPoint;
    // Equal to the camera kind's id, so merging relies on the command's class as well as on this
    // number.
    static constexpr int Id = 1234;
    static void rename(WorkspaceDocument& d, const WorkspaceControlPointPtr& e, const QString& name)
    {
        renameControlPoint(d, e, name);
    }
};

class RenameControlPointCommand : public RenameElementCommand<RenameControlPointKind> {
public:
    RenameControlPointCommand(WorkspaceDocument* document, const WorkspaceControlPointPtr& element,
                              const QString& newName);
};
