/*
 * Adds points to a dense cloud until a target is met. Choosing a cloud makes its present total the
 * lowest target; on a run takeParameters stores the target together with the element's silhouette
 * flag, and applyFilter passes both to densify, whose result decides whether the run counts as a
 * change.
 */
#include "Interface/Options/FilterPointCloudDensifierDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskBramor/StereoPointCloud.h"

// The base receives false whatever the caller passes, which includes the true that
// openFilterWindow supplies.
FilterPointCloudDensifierDialog::FilterPointCloudDensifierDialog(
    const InterfaceServices& services, bool /*listAll*/, VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect,
    QWidget* parent)
    : FilterPointCloudBaseDialog(services, false, preselect, parent)
{
    setWindowTitle(tr("Point Cloud Densification"));
    setObjectName("Interface/FilterPointCloudBaseDialog");
    mDensifyTargetSpin = new QSpinBox(this);
    mDensifyTargetSpin->setMaximum(50000000);
    mDensifyTargetSpin->setSingleStep(1000);
    connect(mCloudList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterPointCloudDensifierDialog::onCurrentIndexChanged);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Target Points: "), this));
    row->addWidget(mDensifyTargetSpin);
    mContentLayout->addLayout(mCloudRow);
    mContentLayout->addLayout(row);
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The selection made during base construction came before the connection, so its count is
    // applied here.
    if (mCloudList->count() > 0)
        onCurrentIndexChanged(mCloudList->currentIndex());
}

void FilterPointCloudDensifierDialog::onCurrentIndexChanged(int index)
{
    const WorkspaceStereoPointCloudPtr element = cloudAt(index);
    if (!element || !element->getStereoPointCloud())
        return;
    const VeskBramor::StereoPointCloud& cloud = *element->getStereoPointCloud();
    // Both kinds of points count towards the total: 100000 points with 20000 densification points
    // give a minimum of 120000. The 64-bit sum is capped at the int limit.
    const int count = int(std::min<std::uint64_t>(
        std::uint64_t(cloud.getNumPoints()) + cloud.getNumDensificationPoints(), std::uint64_t(INT32_MAX)));
    // Qt keeps the range valid: a count above the maximum raises it too.
    mDensifyTargetSpin->setMinimum(count);
    // Drops a target typed for the previous cloud, which may lie far above the new one's count.
    mDensifyTargetSpin->setValue(mDensifyTargetSpin->minimum());
}

void FilterPointCloudDensifierDialog::takeParameters(const WorkspaceStereoPointCloudPtr& element)
{
    mTarget = mDensifyTargetSpin->value();
    // Read from the element here because applyFilter is given just the cloud.
    mUseShapeFromSilhouette = element->useShapeFromSilhouette();
}

// The clamp to 0 keeps a negative target from becoming a huge unsigned one.
bool FilterPointCloudDensifierDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud,
                                                  VeskCore::ProgressBar*)
{
    return cloud->densify(std::uint32_t(std::max(mTarget, 0)), mUseShapeFromSilhouette);
}

void FilterPointCloudDensifierDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterPointCloudDensifierDialog>(services, true, closeOnWorkspaceChange);
}
