/*
 * Lays out the adjustment's check boxes and number boxes and copies part of their state into the
 * settings on request. The widgets themselves hold the values: the getters read them directly and
 * writeSettings goes through the getters, so there is no second copy to keep in step. The two
 * iteration boxes push each other to keep the minimum from exceeding the maximum.
 */
#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskCore/Settings/Settings.h"

namespace {

// The range is set before the value because a spin box clamps to its current range: with the
// default upper limit of 99, a start value of 1000 would become 99.
QSpinBox* countBox(int minimum, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, 10000000);
    box->setValue(value);
    return box;
}

// The decimals come first because the range limits are rounded to them: with the default two
// decimals, the lower limit 0.001 would become 0.00 and zero could be entered.
QDoubleSpinBox* pixelBox(double value, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(3);
    box->setRange(0.001, 1000000.0);
    box->setValue(value);
    return box;
}

} // namespace

BAParametersWidget::BAParametersWidget(bool showAdvanced, bool useControlPoints, bool adjustInternals,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    mShowAdvanced = new QCheckBox(tr("Show Advanced Settings"), this);
    mInternals = new QCheckBox(tr("Adjust Internal Parameters"), this);
    mRadial = new QCheckBox(tr("Adjust Radial distortion"), this);
    mTangential = new QCheckBox(tr("Adjust Tangential Distortion"), this);
    mControlPoints = new QCheckBox(tr("Use Control Points during Adjustment"), this);
    // The orientation's own defaults (Miravel/ConstrainedBA*).
    mInternals->setChecked(adjustInternals);
    mRadial->setChecked(true);
    mTangential->setChecked(false);
    mControlPoints->setChecked(useControlPoints);
    for (QCheckBox* box : {mShowAdvanced, mInternals, mRadial, mTangential, mControlPoints})
        layout->addWidget(box);

    auto* basic = new QFormLayout;
    mConfidence = pixelBox(1.0, this);
    basic->addRow(tr("Const. Confidence (px):"), mConfidence);
    layout->addLayout(basic);

    // The advanced rows share one container, so a single setVisible hides or shows their labels
    // and boxes together.
    mAdvanced = new QWidget(this);
    auto* advanced = new QFormLayout(mAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    mThreshold = pixelBox(2.0, mAdvanced);
    mTiePoints = countBox(1, 1000, mAdvanced);
    mMinIterations = countBox(0, 10, mAdvanced);
    mMaxIterations = countBox(0, 100, mAdvanced);
    mOuterLoop = countBox(0, 2, mAdvanced);
    mWeight = pixelBox(1.0, mAdvanced);
    advanced->addRow(tr("Repr. Threshold (px):"), mThreshold);
    advanced->addRow(tr("Tie points per Camera:"), mTiePoints);
    advanced->addRow(tr("Min Iterations:"), mMinIterations);
    advanced->addRow(tr("Max Iterations:"), mMaxIterations);
    advanced->addRow(tr("Outer Loop Iterations : "), mOuterLoop);
    advanced->addRow(tr("Constraints Confidence Weight:"), mWeight);
    layout->addWidget(mAdvanced);

    connect(mShowAdvanced, &QCheckBox::toggled, mAdvanced, &QWidget::setVisible);
    mShowAdvanced->setChecked(showAdvanced);
    // Set directly as well, because setChecked(false) on a box that is already unchecked emits no
    // toggled signal and would leave the container showing.
    mAdvanced->setVisible(showAdvanced);
    // At least as many iterations as the minimum.
    connect(mMinIterations, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        // With 10 and 100 in the boxes, raising the minimum to 150 lifts the maximum to 150; the
        // other handler then finds 150 > 150 false, so the exchange ends there.
        if (mMaxIterations->value() < v)
            mMaxIterations->setValue(v);
    });
    connect(mMaxIterations, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        if (mMinIterations->value() > v)
            mMinIterations->setValue(v);
    });
}

bool BAParametersWidget::adjustInternals() const { return mInternals->isChecked(); }
bool BAParametersWidget::adjustRadialDistortion() const { return mRadial->isChecked(); }
bool BAParametersWidget::adjustTangentialDistortion() const { return mTangential->isChecked(); }
bool BAParametersWidget::useControlPoints() const { return mControlPoints->isChecked(); }
double BAParametersWidget::constraintConfidence() const { return mConfidence->value(); }
double BAParametersWidget::reprojectionThreshold() const { return mThreshold->value(); }
int BAParametersWidget::tiePointsPerCamera() const { return mTiePoints->value(); }
int BAParametersWidget::minIterations() const { return mMinIterations->value(); }
int BAParametersWidget::maxIterations() const { return mMaxIterations->value(); }
int BAParametersWidget::outerLoopIterations() const { return mOuterLoop->value(); }
double BAParametersWidget::constraintsConfidenceWeight() const { return mWeight->value(); }

// Values behind a hidden advanced section are written too, since hiding does not reset them. The
// confidence, the threshold and the weight have no key here and are read through their getters.
void BAParametersWidget::writeSettings(VeskCore::Settings& settings) const
{
    settings.setValue("Miravel", "ConstrainedBAEnabled", useControlPoints());
    settings.setValue("Miravel", "ConstrainedBAMinBAIterations", minIterations());
    settings.setValue("Miravel", "ConstrainedBAMaxBAIterations", maxIterations());
    settings.setValue("Miravel", "ConstrainedBAGlobalBAIterations", outerLoopIterations());
    settings.setValue("Miravel", "ConstrainedBAMaxTiePoints", tiePointsPerCamera());
    settings.setValue("Miravel", "ConstrainedBAAdjustInternals", adjustInternals());
    settings.setValue("Miravel", "ConstrainedBAAdjustRDist", adjustRadialDistortion());
    settings.setValue("Miravel", "ConstrainedBAAdjustTangential", adjustTangentialDistortion());
}
