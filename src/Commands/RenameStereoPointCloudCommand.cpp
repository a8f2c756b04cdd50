/*
 * Passes the dense cloud and its new name to RenameElementCommand, which reads the old name from
 * the cloud, and sets the text.
 */
#include "Commands/RenameStereoPointCloudCommand.h"

#include <QCoreApplication>

RenameStereoPointCloudCommand::RenameStereoPointCloudCommand(WorkspaceDocument* document,
                                                             const WorkspaceStereoPointCloudPtr& element,
                                                             const QString& newName)
    : RenameElementCommand(document, element, newName)
{
    setText(QCoreApplication::translate("Application", "Rename Dense Point Cloud"));
}
