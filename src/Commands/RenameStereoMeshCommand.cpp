/*
 * Passes the mesh and its new name to RenameElementCommand, then sets the translated text of the
 * command.
 */
#include "Commands/RenameStereoMeshCommand.h"

#include <QCoreApplication>

RenameStereoMeshCommand::RenameStereoMeshCommand(WorkspaceDocument* document, const WorkspaceStereoMeshPtr& element,
                                                 const QString& newName)
    : RenameElementCommand(document, element, newName)
{
    setText(QCoreApplication::translate("Application", "Rename Mesh"));
}
