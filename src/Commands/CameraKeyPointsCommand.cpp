/*
 * Stores the key point lists from before and after an edit and hands one of them whole to the
 * document; without a document redo and undo do nothing.
 */
#include "Commands/CameraKeyPointsCommand.h"

#include "Workspace/WorkspaceDocument.h"

CameraKeyPointsCommand::CameraKeyPointsCommand(const QString& text, QVector<CameraKeyPoint> before,
                                               QVector<CameraKeyPoint> after)
    : DocumentCommand(nullptr), mBefore(std::move(before)), mAfter(std::move(after))
{
    setText(text);
}

void CameraKeyPointsCommand::redo()
{
    if (WorkspaceDocument* d = document())
        d->setCameraKeyPoints(mAfter);
}

void CameraKeyPointsCommand::undo()
{
    if (WorkspaceDocument* d = document())
        d->setCameraKeyPoints(mBefore);
}
