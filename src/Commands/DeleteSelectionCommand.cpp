#include "Commands/DeleteSelectionCommand.h"

#include <QCoreApplication>

#include "Commands/CommandServices.h"
#include "Commands/CommandView.h"

DeleteSelectionCommand::DeleteSelectionCommand(const VeskCore::Pointer0<Selection>& selection) : mSelection(selection)
{
    setText(QCoreApplication::translate("Application", "Delete Selection"));
}

void DeleteSelectionCommand::redo()
{
    mSelection->deleteItems();
    CommandServices::view().clearSelection();
}

void DeleteSelectionCommand::undo()
{
    mSelection->restoreItems();
    CommandServices::view().clearSelection();
}
