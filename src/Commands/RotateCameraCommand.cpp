/*
 * Turns a camera by a relative angle: redo applies it, undo applies its negative, and mergeWith
 * adds up the angles of successive turns.
 */
#include "Commands/RotateCameraCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

RotateCameraCommand::RotateCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& camera, float angle)
    : mDocument(document), mCamera(camera), mAngle(angle)
{
    setText(QCoreApplication::translate("Application", "Rotate Camera"));
}

RotateCameraCommand::~RotateCameraCommand() = default;

// The document must not be null; it is used unchecked here and in undo.
void RotateCameraCommand::redo() { rotateCamera(*mDocument, mCamera, mAngle); }

void RotateCameraCommand::undo() { rotateCamera(*mDocument, mCamera, -mAngle); }

bool RotateCameraCommand::mergeWith(const UndoCommand* other)
{
    const auto* newer = dynamic_cast<const RotateCameraCommand*>(other);
    if (!newer || other->id() != id() || newer->mCamera.get() != mCamera.get())
        return false;
    // Turns add up: 90 merged with 90 becomes 180, which one undo takes back with -180.
    mAngle += newer->mAngle;
    return true;
}
