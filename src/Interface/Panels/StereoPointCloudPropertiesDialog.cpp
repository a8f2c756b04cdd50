/*
 * Shows the statistics and generation info of one dense cloud. setStereoPointCloud stores the
 * cloud and calls fill, which reads everything anew from it. The document's removal signal leads
 * to stereoPointCloudAboutToBeRemoved, which lets go of the cloud if it is the one held, so fill
 * and heldProperties depend on the same mCloud.
 */
#include "Interface/Panels/StereoPointCloudPropertiesDialog.h"

#include <QLayout>
#include <QLineEdit>

#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceDocument.h"

StereoPointCloudPropertiesDialog::StereoPointCloudPropertiesDialog(WorkspaceDocument& document, QWidget* parent)
    : ElementPropertiesDialog(document, "Stereo", parent)
{
    setObjectName("StereoPointCloudPropertiesDialog");
    mPoints = addStatisticsField(tr("Points"), "Points");
    mCameras = addStatisticsField(tr("Cameras"), "Cameras");
    for (QLineEdit* field : {mPoints, mCameras}) {
        field->clear();
        field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    mMinimum = addStatisticsTuple(tr("Extents\nMin"), "ExtendsMin");
    mMaximum = addStatisticsTuple(tr("Extents\nMax"), "ExtendsMax");
    setGenerationInfoHidden(true);
    resetGenerationInfo();
    // The layout keeps the dialog at its size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
        if (element.isStereoPointCloud())
            stereoPointCloudAboutToBeRemoved(element.toStereoPointCloud().get());
    });
}

const ElementProperties* StereoPointCloudPropertiesDialog::heldProperties() const
{
    return mCloud ? &mCloud->getProperties() : nullptr;
}

void StereoPointCloudPropertiesDialog::setStereoPointCloud(WorkspaceStereoPointCloudPtr pointCloud)
{
    mCloud = pointCloud;
    if (mCloud)
        fill();
    else
        hide();
}

void StereoPointCloudPropertiesDialog::stereoPointCloudAboutToBeRemoved(WorkspaceStereoPointCloud* pointCloud)
{
    if (mCloud && mCloud.get() == pointCloud) {
        // The reference is dropped before the cloud leaves the document, and the test below then
        // finds nothing to refill.
        mCloud = nullptr;
        hide();
    }
    if (mCloud)
        fill();
    else
        hide();
}

// Needs a non-null mCloud; both callers test it first.
void StereoPointCloudPropertiesDialog::fill()
{
    resetGenerationInfo();
    setWindowTitle(QString::fromStdString(mCloud->getName()));
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = mCloud->getStereoPointCloud();
    Extents extents;
    if (cloud) {
        // With 1000 regular and 250 densification points the field shows 1250, while the extents
        // below cover just the 1000 in positions().
        animateCount(mPoints, static_cast<std::uint32_t>(cloud->getNumPoints() + cloud->getNumDensificationPoints()));
        animateCount(mCameras, cloud->cameras().size());
        extents = extentsOf(cloud->positions().data(), cloud->positions().cols());
    } else {
        // Without an engine cloud the counts go to zero and the extents stay as
        // default-constructed, so no values of an earlier cloud remain.
        animateCount(mPoints, 0);
        animateCount(mCameras, 0);
    }
    showExtents(mMinimum, mMaximum, extents);
    fillGenerationInfo(mCloud->getProperties());
}
