/*
 * Binds the generic rename command to dense point clouds: the kind supplies the element type, the
 * merge id and the document function used by both redo and undo.
 */
#pragma once
// Renames a dense point cloud; see RenameElementCommand.
#include "Commands/RenameElementCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

struct RenameStereoPointCloudKind {
    using Element = WorkspaceStereoPointCloud;
    static constexpr int Id = 19870014;
    static void rename(WorkspaceDocument& d, const WorkspaceStereoPointCloudPtr& e, const QString& name)
    {
        renameStereoPointCloud(d, e, name);
    }
};

class RenameStereoPointCloudCommand : public RenameElementCommand<RenameStereoPointCloudKind> {
public:
    // The element must not be null, as the base constructor reads its name at once.
    RenameStereoPointCloudCommand(WorkspaceDocument* document, const WorkspaceStereoPointCloudPtr& element,
                                  const QString& newName);
};
