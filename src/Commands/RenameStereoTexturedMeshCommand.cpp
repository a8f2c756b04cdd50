/*
 * Passes the textured mesh and its new name to RenameElementCommand and sets the same text as the
 * plain mesh's rename.
 */
#include "Commands/RenameStereoTexturedMeshCommand.h"

#include <QCoreApplication>

RenameStereoTexturedMeshCommand::RenameStereoTexturedMeshCommand(WorkspaceDocument* document,
                                                                 const WorkspaceStereoTexturedMeshPtr& element,
                                                                 const QString& newName)
    : RenameElementCommand(document, element, newName)
{
    setText(QCoreApplication::translate("Application", "Rename Mesh"));
}
