#pragma once
// The sparse point cloud's properties: points, the bundle adjustment's mean
// square error and reference variance, and the cloud's extents; then the
// generation info and settings of the "Miravel" category.
#include "Interface/Panels/ElementPropertiesDialog.h"

class WorkspacePointCloud;

class PointCloudPropertiesDialog : public ElementPropertiesDialog {
    Q_OBJECT
public:
    explicit PointCloudPropertiesDialog(WorkspaceDocument& document, QWidget* parent = nullptr);

    WorkspacePointCloud* pointCloud() const { return mCloud; }

public slots:
    // Fills the dialog from the cloud; none hides it.
    void setPointCloud(WorkspacePointCloud* pointCloud);

protected slots:
    void pointCloudAboutToBeRemoved(WorkspacePointCloud* pointCloud);

protected:
    const ElementProperties* heldProperties() const override;

private:
    void fill();

    WorkspacePointCloud* mCloud = nullptr;
    QLineEdit* mPoints;
    QLineEdit* mMeanSquareError;
    QLineEdit* mReferenceVariance;
    TupleDisplayWidget* mMinimum;
    TupleDisplayWidget* mMaximum;
};
