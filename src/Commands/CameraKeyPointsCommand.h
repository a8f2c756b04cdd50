#pragma once
// The camera animation's key points replaced as one step: the list before
// and after the edit (added, removed, edited or retimed), each put back
// whole into the document.
#include <QVector>

#include "Workspace/CameraKeyPoint.h"
#include "Workspace/DocumentCommand.h"

class CameraKeyPointsCommand : public DocumentCommand {
public:
    CameraKeyPointsCommand(const QString& text, QVector<CameraKeyPoint> before, QVector<CameraKeyPoint> after);

    void redo() override;
    void undo() override;

private:
    QVector<CameraKeyPoint> mBefore;
    QVector<CameraKeyPoint> mAfter;
};
