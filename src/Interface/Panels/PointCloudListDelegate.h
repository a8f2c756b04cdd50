#pragma once
// The item delegate of the sparse point cloud page: rename, show or hide,
// fit the workspace box to the points (one undo step), export the cameras
// with the points, properties. The page has a single selection, so every
// entry works on the current row.
#include <functional>

#include "Interface/Panels/ElementListDelegate.h"

class PointCloudListDelegate : public ElementListDelegate {
    Q_OBJECT
public:
    PointCloudListDelegate(WorkspaceDocument* document, QAbstractItemView* view, ElementVisibility* visibility,
                           QObject* parent);

    std::unique_ptr<QMenu> createContextMenu(const QPoint& point) override;

    // Shows the workspace box in the 3-D view (the shell's Scene menu
    // switch), before "Adapt BB" fits it; unset, the box is fitted only.
    void setShowWorkspaceBox(std::function<void()> show) { mShowWorkspaceBox = std::move(show); }

protected slots:
    void visibilityTriggered(bool visible);
    void adaptBoundingBox();
    void exportPointsAndCameras();

protected:
    void rename(const WorkspaceObject& element, const QString& name) override;
    QString menuName() const override { return "PointCloudListDelegate"; }

private:
    std::function<void()> mShowWorkspaceBox;
};
