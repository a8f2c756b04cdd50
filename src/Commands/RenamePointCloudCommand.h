/*
 * Binds the generic rename command to sparse point clouds: the kind supplies the element type, the
 * merge id and the document function that sets a name.
 */
#pragma once
// Renames a sparse point cloud; see RenameElementCommand.
#include "Commands/RenameElementCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

struct RenamePointCloudKind {
    using Element = WorkspacePointCloud;
    // Differs from the dense cloud kind's id, so mergeWith refuses to join the two.
    static constexpr int Id = 5123857;
    static void rename(WorkspaceDocument& d, const WorkspacePointCloudPtr& e, const QString& name)
    {
        renamePointCloud(d, e, name);
    }
};

class RenamePointCloudCommand : public RenameElementCommand<RenamePointCloudKind> {
public:
    RenamePointCloudCommand(WorkspaceDocument* document, const WorkspacePointCloudPtr& element, const QString& newName);
};
