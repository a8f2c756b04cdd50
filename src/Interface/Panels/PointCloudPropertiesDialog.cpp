/*
 * Shows the statistics of one sparse point cloud and keeps them tied to that cloud's lifetime.
 * setPointCloud stores a plain pointer and either fills the fields or hides the dialog; fill
 * recomputes every value from the cloud, its points and the document's camera count. The removal
 * signal of the document clears the pointer, after which heldProperties answers null.
 */
#include "Interface/Panels/PointCloudPropertiesDialog.h"

#include <QLayout>
#include <QLineEdit>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

PointCloudPropertiesDialog::PointCloudPropertiesDialog(WorkspaceDocument& document, QWidget* parent)
    : ElementPropertiesDialog(document, "Miravel", parent)
{
    setObjectName("PointCloudPropertiesDialog");
    mPoints = addStatisticsField(tr("Points"), "Points");
    mMeanSquareError = addStatisticsField(tr("BA Mean\nSquare Error"), "BAMeanSquareError");
    mReferenceVariance = addStatisticsField(tr("BA Reference\nVariance"), "BAReferenceVariance");
    mMinimum = addStatisticsTuple(tr("Extents\nMin"), "ExtendsMin");
    mMaximum = addStatisticsTuple(tr("Extents\nMax"), "ExtendsMax");
    // The window follows its layout's size hint and cannot be resized by hand, so it adapts when
    // the shown fields change.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
        if (element.isPointCloud())
            pointCloudAboutToBeRemoved(element.toPointCloud().get());
    });
}

// Null while no cloud is held; otherwise the pointer refers into the cloud and is valid only as
// long as the cloud is.
const ElementProperties* PointCloudPropertiesDialog::heldProperties() const
{
    return mCloud ? &mCloud->getProperties() : nullptr;
}

void PointCloudPropertiesDialog::setPointCloud(WorkspacePointCloud* pointCloud)
{
    mCloud = pointCloud;
    if (mCloud)
        fill();
    else
        hide();
}

void PointCloudPropertiesDialog::pointCloudAboutToBeRemoved(WorkspacePointCloud* pointCloud)
{
    // Removing some other cloud leaves the dialog open and unchanged.
    if (!mCloud || pointCloud != mCloud)
        return;
    // The cloud is not owned, so the pointer is dropped before hiding; nothing that runs during
    // hide() can reach the cloud through it.
    mCloud = nullptr;
    hide();
}

void PointCloudPropertiesDialog::fill()
{
    resetGenerationInfo();
    // Set first because the variance is written only when all conditions below hold; otherwise the
    // value of the previously shown cloud would remain.
    mReferenceVariance->setText("N/A");
    setWindowTitle(QString::fromStdString(mCloud->getName()));

    const VeskCore::Pointer0<DozuViD::PointCloud> cloud = mCloud->getPointCloud();
    // Without point data the dialog still fills: zero points, zero error and empty extents.
    const std::uint64_t n = cloud ? cloud->size() : 0;
    animateCount(mPoints, n);
    const double error = cloud ? cloud->getReprojectionError() : 0.0;
    mMeanSquareError->setText(QString("%1").arg(error));
    Extents extents;
    if (cloud) {
        if (error > 0) {
            std::int64_t observations = 0;
            for (const DozuViD::Point* point : cloud->getPoints())
                observations += static_cast<std::int64_t>(point->getCameras().size());
            const std::int64_t oriented = getNumberOfCameras(document(), false);
            // Six unknowns for each counted camera but one, and three for each point. With 10
            // cameras and 100 points that is 6 * 9 + 3 * 100 = 354.
            const std::int64_t unknowns = 6 * (oriented - 1) + 3 * static_cast<std::int64_t>(n);
            // Only a surplus of observations gives a positive divisor. Continuing the example, 400
            // observations and an error of 0.5 give 0.5 * 100 / (400 - 354), about 1.087; with 354
            // or fewer the field stays "N/A".
            if (observations > unknowns) {
                const double variance = error * static_cast<double>(n) / static_cast<double>(observations - unknowns);
                if (variance > 0)
                    mReferenceVariance->setText(QString("%1").arg(variance));
            }
        }
        for (const DozuViD::Point* point : cloud->getPoints()) {
            const Eigen::MatrixXd& p = point->getPosition();
            extents.add(p(0), p(1), p(2));
        }
    }
    showExtents(mMinimum, mMaximum, extents);
    fillGenerationInfo(mCloud->getProperties());
}
