#pragma once
// The sparse point clouds of the project panel: the name ("Point Cloud" for
// an unnamed one) and a check box for the cloud in the 3-D view.
#include "Interface/Panels/ElementListModel.h"

class WorkspacePointCloud;

class PointCloudListModel : public ElementListModel {
    Q_OBJECT
public:
    PointCloudListModel(WorkspaceDocument* document, ElementVisibility* visibility, QObject* parent = nullptr);
    ~PointCloudListModel() override;

    // Null for an invalid index or row.
    WorkspacePointCloud* pointCloud(const QModelIndex& index) const;

protected:
    QVariant elementData(const WorkspaceObject& element, int role) const override;
};
