#pragma once
// The dense point clouds of the project panel: the name ("Dense Point
// Cloud" for an unnamed one), marked "%1 (Unstructured)" and drawn dark
// when the cloud has no per-camera visibility, and a check box for the cloud
// in the 3-D view.
#include "Interface/Panels/ElementListModel.h"

class WorkspaceStereoPointCloud;

class StereoPointCloudListModel : public ElementListModel {
    Q_OBJECT
public:
    StereoPointCloudListModel(WorkspaceDocument* document, ElementVisibility* visibility, QObject* parent = nullptr);
    ~StereoPointCloudListModel() override;

    // Null for an invalid index or row.
    WorkspaceStereoPointCloud* stereoPointCloud(const QModelIndex& index) const;

protected:
    QVariant elementData(const WorkspaceObject& element, int role) const override;
};
