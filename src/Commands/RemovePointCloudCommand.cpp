/*
 * Passes one sparse cloud to the document's remove operation on redo and to its add operation on
 * undo; without a document both do nothing, and cameras are not touched here.
 */
#include "Commands/RemovePointCloudCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

RemovePointCloudCommand::RemovePointCloudCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspacePointCloud>& cloud)
    : mDocument(document), mCloud(cloud)
{
    setText(QCoreApplication::translate("Application", "Remove Point Cloud"));
}

RemovePointCloudCommand::~RemovePointCloudCommand() = default;

void RemovePointCloudCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        removePointCloud(*d, mCloud);
}

void RemovePointCloudCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        addPointCloud(*d, mCloud);
}
