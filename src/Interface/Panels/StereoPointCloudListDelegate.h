#pragma once
// The item delegate of the dense point cloud page: merge the selected
// clouds, rename, copy, show or hide, remove (one step, even for one
// cloud), transform, export, make structured or unstructured, decimate,
// densify and properties. No menu appears without a selection.
#include "Interface/Panels/ElementListDelegate.h"

class StereoPointCloudListDelegate : public ElementListDelegate {
    Q_OBJECT
public:
    StereoPointCloudListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                 ElementVisibility* visibility, QObject* parent);

    std::unique_ptr<QMenu> createContextMenu(const QPoint& point) override;

protected slots:
    void mergeTriggered();
    void makeCopyTriggered();
    void removeTriggered();
    void visibilityTriggered(bool visible);
    void transformTriggered();
    void exportTriggered(int row);
    void makeStructuredActionTriggered();
    void makeUnstructuredActionTriggered();
    void decimateTriggered();
    void densifyTriggered();
    // Not in the menu: the confidence display of the first selected cloud
    // (the "ConfidenceInfo" target).
    void confidenceInfoTriggered();

protected:
    void rename(const WorkspaceObject& element, const QString& name) override;
    QString menuName() const override { return "StereoPointCloudListDelegate"; }
    void removeSelection() override { removeTriggered(); }
};
