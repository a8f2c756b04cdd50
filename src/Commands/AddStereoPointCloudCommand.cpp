/*
 * Puts a finished dense cloud into the document given at construction and takes it out on undo.
 * The command keeps the cloud in between, so redo needs no new computation. A null document makes
 * both do nothing.
 */
#include "Commands/AddStereoPointCloudCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddStereoPointCloudCommand::AddStereoPointCloudCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoPointCloud>& cloud)
    : mDocument(document), mCloud(cloud)
{
    setText(QCoreApplication::translate("Application", "New Dense Point Cloud"));
}

AddStereoPointCloudCommand::~AddStereoPointCloudCommand() = default;

void AddStereoPointCloudCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        addStereoPointCloud(*d, mCloud);
}

void AddStereoPointCloudCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        removeStereoPointCloud(*d, mCloud);
}
