/*
 * Passes the document and textured mesh on to RemoveElementCommand and sets the same text as the
 * plain mesh's command.
 */
#include "Commands/RemoveStereoTexturedMeshCommand.h"

#include <QCoreApplication>

RemoveStereoTexturedMeshCommand::RemoveStereoTexturedMeshCommand(WorkspaceDocument* document,
                                                                 const WorkspaceStereoTexturedMeshPtr& element)
    : RemoveElementCommand(document, element)
{
    setText(QCoreApplication::translate("Application", "Remove Mesh"));
}
