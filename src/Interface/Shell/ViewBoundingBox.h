#pragma once
// The Scene menu's workspace box as the 3-D view shows it: the edit modes,
// the fit to a sparse cloud (one "Reset BB" undo step) and the box set from
// values are the render document's own box operations.
#include <QPointer>

#include "Interface/Shell/SceneBoundingBox.h"

class RenderDocument;

class ViewBoundingBox : public SceneBoundingBox {
public:
    // The document may go first: then every call does nothing.
    explicit ViewBoundingBox(RenderDocument* document);

    void setEditMode(EditMode mode) override;
    void recomputeAndReset(const WorkspacePointCloudPtr& cloud) override;
    void setBox(const Eigen::Vector3d& halfExtents, const Eigen::Vector3d& centre,
                const Eigen::Quaterniond& orientation) override;
    // Zero while the scene has no box.
    Eigen::Vector3d worldPosition() const override;

private:
    QPointer<RenderDocument> mDocument;
};
