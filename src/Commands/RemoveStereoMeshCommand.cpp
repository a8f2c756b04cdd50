/*
 * Hands the document and mesh to RemoveElementCommand and sets the command's translated text.
 */
#include "Commands/RemoveStereoMeshCommand.h"

#include <QCoreApplication>

RemoveStereoMeshCommand::RemoveStereoMeshCommand(WorkspaceDocument* document, const WorkspaceStereoMeshPtr& element)
    : RemoveElementCommand(document, element)
{
    setText(QCoreApplication::translate("Application", "Remove Mesh"));
}
