#pragma once
// Sets the project's unit of measurement; undo gives the one it replaced
// back. Redo and undo are the same exchange with the stored unit.
#include <QString>

#include "Workspace/DocumentCommand.h"

class SetUnitCommand : public DocumentCommand {
public:
    explicit SetUnitCommand(const QString& unit);

    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap();

    QString mStoredUnit;
};
