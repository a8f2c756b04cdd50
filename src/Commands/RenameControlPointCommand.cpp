/*
 * Passes the control point and its new name to RenameElementCommand, which remembers the old name,
 * and sets the text.
 */
#include "Commands/RenameControlPointCommand.h"

#include <QCoreApplication>

RenameControlPointCommand::RenameControlPointCommand(WorkspaceDocument* document,
                                                     const WorkspaceControlPointPtr& element, const QString& newName)
    : RenameElementCommand(document, element, newName)
{
    setText(QCoreApplication::translate("Application", "Rename ControlPoint"));
}
