#pragma once
// Takes an element out of the project (redo) and puts it back (undo)
// through the document's remove and add operations of its kind. With
// Kind::WithControlPoints the control points that lie on the element go
// with it and come back after it, in list order. Kind gives Element, add,
// remove and the test whether a control point lies on an element (on).
#include "Workspace/UndoCommand.h"
#include <QVector>

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

template <class Kind>
class RemoveElementCommand : public UndoCommand {
public:
    using ElementPtr = VeskCore::Pointer0<typename Kind::Element>;

    RemoveElementCommand(WorkspaceDocument* document, const ElementPtr& element)
        : mDocument(document), mElement(element)
    {
    }

    void redo() override
    {
        if (!mDocument)
            return;
        if (Kind::WithControlPoints) {
            const QVector<WorkspaceControlPointPtr> points = mDocument->controlPoints();
            for (const WorkspaceControlPointPtr& point : points) {
                if (point && Kind::on(*point, mElement.get())) {
                    mRemovedControlPoints.append(point);
                    removeControlPoint(*mDocument, point);
                }
            }
        }
        Kind::remove(*mDocument, mElement);
    }

    void undo() override
    {
        if (!mDocument)
            return;
        Kind::add(*mDocument, mElement);
        for (const WorkspaceControlPointPtr& point : mRemovedControlPoints)
            addControlPoint(*mDocument, point);
        mRemovedControlPoints.clear();
    }

    const QVector<WorkspaceControlPointPtr>& removedControlPoints() const { return mRemovedControlPoints; }

private:
    WorkspaceDocument* mDocument;
    ElementPtr mElement;
    QVector<WorkspaceControlPointPtr> mRemovedControlPoints;
};
