/*
 * Passes edit mode, reset and placement of the bounding box on to the render document's box editor
 * and reads the box's position back. It keeps no box state of its own. The document may be null:
 * the setters then do nothing.
 */
#include "Interface/Shell/ViewBoundingBox.h"

#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"

ViewBoundingBox::ViewBoundingBox(RenderDocument* document) : mDocument(document) {}

void ViewBoundingBox::setEditMode(EditMode mode)
{
    if (!mDocument)
        return;
    switch (mode) {
    case Translation: mDocument->boxEditor().setEditMode(BoundingBoxDrag::Translation); break;
    case Scaling: mDocument->boxEditor().setEditMode(BoundingBoxDrag::Scale); break;
    case Rotation: mDocument->boxEditor().setEditMode(BoundingBoxDrag::Rotation); break;
    // Any other mode switches dragging off.
    default: mDocument->boxEditor().setEditMode(BoundingBoxDrag::None); break;
    }
}

void ViewBoundingBox::recomputeAndReset(const WorkspacePointCloudPtr& cloud)
{
    if (mDocument && cloud)
        mDocument->boxEditor().recomputeAndResetBB(cloud.get(), true);
}

void ViewBoundingBox::setBox(const Eigen::Vector3d& halfExtents, const Eigen::Vector3d& centre,
                             const Eigen::Quaterniond& orientation)
{
    if (!mDocument)
        return;
    // Only a unit quaternion is a pure rotation; (2, 0, 0, 0) becomes (1, 0, 0, 0). The editor is
    // given w first.
    const Eigen::Quaterniond q = orientation.normalized();
    mDocument->boxEditor().setBoundingBox({halfExtents.x(), halfExtents.y(), halfExtents.z()},
                                          {centre.x(), centre.y(), centre.z()}, {q.w(), q.x(), q.y(), q.z()});
}

// Zero also stands for no document or no box, so it does not prove a box at the origin.
Eigen::Vector3d ViewBoundingBox::worldPosition() const
{
    BoundingBoxRenderObject* box = mDocument ? mDocument->boxEditor().object() : nullptr;
    return box ? box->derivedPosition() : Eigen::Vector3d::Zero();
}
