/*
 * Deletes and restores through the selection object, which holds whatever is needed to put the
 * items back; the command itself stores nothing else.
 */
#include "Commands/DeleteSelectionCommand.h"

#include "Commands/CommandSupport.h"

#include <QCoreApplication>


DeleteSelectionCommand::DeleteSelectionCommand(const VeskCore::Pointer0<Selection>& selection) : mSelection(selection)
{
    setText(QCoreApplication::translate("Application", "Delete Selection"));
}

void DeleteSelectionCommand::redo()
{
    mSelection->deleteItems();
    // Announced once the items have changed, so listeners read the new state. The same order holds
    // in undo.
    for (const WorkspaceObject& element : mSelection->targets())
        CommandSupport::changed(*this, element);
    CommandSupport::viewportOf(*this).clearSelection();
}

void DeleteSelectionCommand::undo()
{
    mSelection->restoreItems();
    for (const WorkspaceObject& element : mSelection->targets())
        CommandSupport::changed(*this, element);
    CommandSupport::viewportOf(*this).clearSelection();
}
