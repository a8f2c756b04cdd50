/*
 * Offers four ways to thin a dense cloud and runs the chosen one. The mode combo's index is the
 * shared code: it selects the row that onDecimationModeIndexChanged shows and the call that
 * applyFilter makes, so the order of the combo's items must match both. Choosing a cloud resets
 * the three parameter controls. On a run takeParameters copies the controls into members first,
 * and applyFilter works from those copies.
 */
#include "Interface/Options/FilterPointCloudDecimatorDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Interface/Common/ExponentialStepSpinBox.h"
#include "Interface/Common/JobRunner.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Logger.h"

namespace {

// The returned layout has no parent yet; the caller's addLayout takes ownership of it.
QHBoxLayout* labelledRow(QWidget* label, QWidget* control)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(control);
    return layout;
}

} // namespace

FilterPointCloudDecimatorDialog::FilterPointCloudDecimatorDialog(
    const InterfaceServices& services, bool listAll, VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect,
    QWidget* parent)
    : FilterPointCloudBaseDialog(services, listAll, preselect, parent)
{
    setWindowTitle(tr("Point Cloud Decimation"));
    setObjectName("Interface/FilterPointCloudBaseDialog");
    mModeCombo = new QComboBox(this);
    mModeCombo->addItems({tr("Maximum points count"), tr("Maximum points count with octree"),
                          tr("Average points distance"), tr("Octree size")});
    mTargetPointsLabel = new QLabel(tr("Target points: "), this);
    mTargetDistanceLabel = new QLabel(tr("Target points distance: "), this);
    mOctreeSizeLabel = new QLabel(tr("Octree size: "), this);
    mTargetPointsSpin = new QSpinBox(this);
    mTargetPointsSpin->setRange(100, 1000000);
    mTargetPointsSpin->setSingleStep(1000);
    mTargetPointsSpin->setValue(mTargetPointsSpin->maximum());
    mTargetDistanceSpin = new QDoubleSpinBox(this);
    // Decimals come before the range because the box rounds its bounds to them: with Qt's default
    // of two, 0.001 would become 0.00.
    mTargetDistanceSpin->setDecimals(4);
    mTargetDistanceSpin->setRange(0.001, 1.0);
    mTargetDistanceSpin->setSingleStep(0.01);
    mTargetDistanceSpin->setValue(mTargetDistanceSpin->minimum());
    mOctreeSizeSpin = new ExponentialStepSpinBox(2, this);
    mOctreeSizeSpin->setRange(8, 1024);
    mOctreeSizeSpin->setSingleStep(1);
    mOctreeSizeSpin->setValue(mOctreeSizeSpin->maximum());
    for (QWidget* w : std::initializer_list<QWidget*>{mModeCombo, mTargetPointsLabel, mTargetDistanceLabel,
                                                      mOctreeSizeLabel, mTargetPointsSpin, mTargetDistanceSpin,
                                                      mOctreeSizeSpin})
        w->setContentsMargins(0, 0, 0, 0);

    connect(mCloudList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterPointCloudDecimatorDialog::onCurrentIndexChanged);
    connect(mModeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterPointCloudDecimatorDialog::onDecimationModeIndexChanged);
    // Typed sizes need not be powers of two, so they are rounded when editing ends, not while
    // typing. The bounds 8 and 1024 are powers of two themselves, so the result stays in range.
    connect(mOctreeSizeSpin, &QSpinBox::editingFinished, this,
            [this] { mOctreeSizeSpin->setValue(roundToPowerOfTwo(mOctreeSizeSpin->value())); });

    mContentLayout->addLayout(mCloudRow);
    mContentLayout->addLayout(labelledRow(new QLabel(tr("Decimation mode: "), this), mModeCombo));
    mContentLayout->addLayout(labelledRow(mTargetPointsLabel, mTargetPointsSpin));
    mContentLayout->addLayout(labelledRow(mTargetDistanceLabel, mTargetDistanceSpin));
    mContentLayout->addLayout(labelledRow(mOctreeSizeLabel, mOctreeSizeSpin));
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    // The window follows the layout's size hint, so it shrinks and grows as modes hide and show
    // their rows.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The list got its selection before the connection above existed, so the first cloud is
    // applied by a direct call.
    if (mCloudList->count() > 0)
        onCurrentIndexChanged(mCloudList->currentIndex());
    // Index 0 became current while the items were added, before the connection; without this call
    // all three parameter rows would stay visible.
    onDecimationModeIndexChanged(0);
}

// Converting to QSpinBox needs the full class of the member, which the header only declares.
QSpinBox* FilterPointCloudDecimatorDialog::octreeSizeSpin() const { return mOctreeSizeSpin; }

// Rounds the exponent, not the value: 90 has a log2 of about 6.49 and gives 64, while 91 has about
// 6.51 and gives 128.
int FilterPointCloudDecimatorDialog::roundToPowerOfTwo(int value)
{
    // Keeps zero and negative values away from log2, which has no finite result for them.
    if (value <= 1)
        return 1;
    return int(std::lround(std::pow(2.0, std::round(std::log2(double(value))))));
}

// Discards typed values in favour of the new cloud's limits; an entry without an element or cloud
// leaves the controls as they were.
void FilterPointCloudDecimatorDialog::onCurrentIndexChanged(int index)
{
    const WorkspaceStereoPointCloudPtr element = cloudAt(index);
    if (!element || !element->getStereoPointCloud())
        return;
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element->getStereoPointCloud();
    // Summed in 64 bits so that large counts cannot wrap, then capped to fit the int spin box:
    // 1500000000 plus 1000000000 gives 2147483647.
    const int count = int(std::min<std::uint64_t>(
        std::uint64_t(cloud->getNumPoints()) + cloud->getNumDensificationPoints(), std::uint64_t(INT32_MAX)));
    // Below 100 points Qt raises the maximum to the minimum, leaving 100 as the single legal
    // value.
    mTargetPointsSpin->setRange(100, count);
    mTargetPointsSpin->setValue(mTargetPointsSpin->maximum());

    // The longest side of the box and the mean spacing visit every point: a
    // job while this thread waits.
    struct Spacing {
        double side = 0.0;
        double mean = 0.0;
    };
    const auto measured = JobRunner(services(), tr("Measuring the point cloud...")).wait([cloud] {
        Spacing spacing;
        // The extremes of an empty matrix are undefined, so a cloud without points keeps a side of
        // 0. Points (0,0,0) and (4,1,2) give sides 4, 1 and 2, hence 4.
        if (cloud->getNumPoints() > 0)
            spacing.side = (cloud->positions().rowwise().maxCoeff() - cloud->positions().rowwise().minCoeff())
                               .maxCoeff();
        spacing.mean = cloud->getAverageSpacing();
        return spacing;
    });
    const Spacing spacing = measured.value ? *measured.value : Spacing();
    // The box rounds these limits to its four decimals: a mean spacing of 0.01234 becomes a
    // minimum of 0.0123.
    mTargetDistanceSpin->setMinimum(spacing.mean);
    mTargetDistanceSpin->setMaximum(spacing.side);
    mTargetDistanceSpin->setValue(mTargetDistanceSpin->minimum());

    mOctreeSizeSpin->setRange(8, 1024);
    mOctreeSizeSpin->setValue(mOctreeSizeSpin->maximum());
}

// Hiding everything first means the previous mode need not be known. Modes 0 and 1 share the
// points row.
void FilterPointCloudDecimatorDialog::onDecimationModeIndexChanged(int mode)
{
    for (QWidget* w : std::initializer_list<QWidget*>{mTargetPointsLabel, mTargetPointsSpin, mTargetDistanceLabel,
                                                      mTargetDistanceSpin, mOctreeSizeLabel, mOctreeSizeSpin})
        w->hide();
    if (mode == 0 || mode == 1) {
        mTargetPointsLabel->show();
        mTargetPointsSpin->show();
    } else if (mode == 2) {
        mTargetDistanceLabel->show();
        mTargetDistanceSpin->show();
    } else if (mode == 3) {
        mOctreeSizeLabel->show();
        mOctreeSizeSpin->show();
    }
}

void FilterPointCloudDecimatorDialog::takeParameters(const WorkspaceStereoPointCloudPtr&)
{
    mMode = mModeCombo->currentIndex();
    mTargetPoints = mTargetPointsSpin->value();
    mTargetDistance = mTargetDistanceSpin->value();
    mOctreeSize = mOctreeSizeSpin->value();
}

bool FilterPointCloudDecimatorDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud,
                                                  VeskCore::ProgressBar*)
{
    switch (mMode) {
    case 0:
        cloud->decimate(std::uint32_t(mTargetPoints));
        return true;
    case 1:
        cloud->decimateWithOctree(std::uint32_t(mTargetPoints));
        return true;
    case 2:
        cloud->decimateByDistance(mTargetDistance);
        return true;
    case 3:
        cloud->decimateByOctreeSize(mOctreeSize);
        return true;
    // Also reached with -1, the index of a combo without a current item; the cloud is left
    // untouched.
    default:
        VeskCore::logLine("Unsupported decimation mode");
        return false;
    }
}

void FilterPointCloudDecimatorDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterPointCloudDecimatorDialog>(services, true, closeOnWorkspaceChange);
}
