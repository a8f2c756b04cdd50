/*
 * Exchanges the document's unit with the stored one; without a document nothing changes.
 */
#include "Commands/SetUnitCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

SetUnitCommand::SetUnitCommand(const QString& unit) : mStoredUnit(unit)
{
    setText(QCoreApplication::translate("Application", "Set unit of measurement"));
}

void SetUnitCommand::swap()
{
    WorkspaceDocument* d = document();
    if (!d)
        return;
    // Held apart because the next line overwrites the stored unit.
    const QString next = mStoredUnit;
    mStoredUnit = d->unitOfMeasurement();
    d->setUnitOfMeasurement(next);
}
