#pragma once
// The dense point cloud's properties: points (densification points
// counted), cameras and the extents of the regular points; then the
// generation info and settings of the "Stereo" category. The removal of any
// dense cloud refills it from the cloud it holds.
#include "Interface/Panels/ElementPropertiesDialog.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class StereoPointCloudPropertiesDialog : public ElementPropertiesDialog {
    Q_OBJECT
public:
    explicit StereoPointCloudPropertiesDialog(WorkspaceDocument& document, QWidget* parent = nullptr);

    const WorkspaceStereoPointCloudPtr& stereoPointCloud() const { return mCloud; }

public slots:
    // Fills the dialog from the cloud; none hides it.
    void setStereoPointCloud(WorkspaceStereoPointCloudPtr pointCloud);

protected slots:
    void stereoPointCloudAboutToBeRemoved(WorkspaceStereoPointCloud* pointCloud);

protected:
    const ElementProperties* heldProperties() const override;

private:
    void fill();

    WorkspaceStereoPointCloudPtr mCloud;
    QLineEdit* mPoints;
    QLineEdit* mCameras;
    TupleDisplayWidget* mMinimum;
    TupleDisplayWidget* mMaximum;
};
