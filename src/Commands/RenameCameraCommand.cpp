/*
 * Passes the camera and its new name to RenameElementCommand, then sets the translated text of the
 * command.
 */
#include "Commands/RenameCameraCommand.h"

#include <QCoreApplication>

RenameCameraCommand::RenameCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& element,
                                         const QString& newName)
    : RenameElementCommand(document, element, newName)
{
    setText(QCoreApplication::translate("Application", "Rename Camera"));
}
