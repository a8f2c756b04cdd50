#include "Commands/RemovePointCloudCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

RemovePointCloudCommand::RemovePointCloudCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspacePointCloud>& cloud)
    : mDocument(document), mCloud(cloud)
{
    setText(QCoreApplication::translate("Application", "Remove Point Cloud"));
}

RemovePointCloudCommand::~RemovePointCloudCommand() = default;

void RemovePointCloudCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        d->removePointCloud(mCloud);
}

void RemovePointCloudCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        d->addPointCloud(mCloud);
}
