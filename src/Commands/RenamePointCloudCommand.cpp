/*
 * Passes the sparse cloud and its new name to RenameElementCommand, then sets the translated text
 * of the command.
 */
#include "Commands/RenamePointCloudCommand.h"

#include <QCoreApplication>

RenamePointCloudCommand::RenamePointCloudCommand(WorkspaceDocument* document, const WorkspacePointCloudPtr& element,
                                                 const QString& newName)
    : RenameElementCommand(document, element, newName)
{
    setText(QCoreApplication::translate("Application", "Rename Point Cloud"));
}
