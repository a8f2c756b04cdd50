/*
 * Four controls edit the "Rendering" settings of point clouds. Loading goes from the store to the
 * controls with their signals blocked, and editing goes back through the lambdas connected in the
 * constructor. The point budget is stored as a plain count but edited in millions, and it can be
 * edited only while incremental rendering is on.
 */
#include "Interface/Options/PointCloudOptionsGroupBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include "InterfaceSettings/SettingsQt.h"
#include "Interface/Common/DialogRunner.h"
#include "Workspace/ApplicationContext.h"

namespace {
const std::string kRendering = "Rendering";
constexpr int kMillion = 1000000;
} // namespace

PointCloudOptionsGroupBox::PointCloudOptionsGroupBox(SettingsQt& store, const ApplicationContext& context, QWidget* parent)
    : QGroupBox(tr("Point Clouds"), parent), mStore(store), mContext(context),
      mSparseSize(new QSlider(Qt::Horizontal, this)), mDenseSize(new QSlider(Qt::Horizontal, this)),
      mMaxPoints(new QSpinBox(this)), mIncremental(new QCheckBox(tr("Enable Incremental Rendering"), this))
{
    mSparseSize->setObjectName("PointCloudPointSize");
    mDenseSize->setObjectName("StereoPointCloudPointSize");
    mMaxPoints->setObjectName("MaxNumberOfPoints");
    mIncremental->setObjectName("IncrementalRenderingEnabled");
    mSparseSize->setRange(1, 10);
    mDenseSize->setRange(1, 10);
    mMaxPoints->setRange(1, 500);
    mMaxPoints->setSuffix(tr(" millions"));

    // sliderMoved comes from dragging alone, so setValue(), the arrow keys and the wheel change
    // the slider without storing anything.
    connect(mSparseSize, &QSlider::sliderMoved, this,
            [this](int v) { mStore.setInt(kRendering, "PointCloudPointSize", v); });
    connect(mDenseSize, &QSlider::sliderMoved, this,
            [this](int v) { mStore.setInt(kRendering, "StereoPointCloudPointSize", v); });
    connect(mMaxPoints, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        showRestartNotice();
        // The spin box's limit of 500 gives 500,000,000, which still fits a 32-bit int.
        mStore.setInt(kRendering, "MaxNumberOfPoints", v * kMillion);
    });
    connect(mIncremental, &QCheckBox::toggled, this, [this](bool on) {
        showRestartNotice();
        mStore.setBool(kRendering, "IncrementalRenderingEnabled", on);
        // The toggle handler and loadValues() both set this state, because a load blocks the
        // toggled signal.
        mMaxPoints->setEnabled(on);
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Sparse Point Size")), 0, 0);
    grid->addWidget(mSparseSize, 0, 1);
    grid->addWidget(new QLabel(tr("Dense Point Size")), 1, 0);
    grid->addWidget(mDenseSize, 1, 1);
    grid->addWidget(new QLabel(tr("Dense Max Points")), 2, 0);
    grid->addWidget(mMaxPoints, 2, 1);
    grid->addWidget(mIncremental, 3, 0, 1, 2);
}

void PointCloudOptionsGroupBox::showEvent(QShowEvent* event)
{
    // Values are loaded before the base class handles the event, so a box shown again picks up
    // changes made elsewhere meanwhile.
    loadValues();
    QGroupBox::showEvent(event);
}

void PointCloudOptionsGroupBox::loadValues()
{
    // Without the blockers, setting the spin box or the check box would show the restart notice
    // and write the value back.
    const QSignalBlocker b1(mSparseSize), b2(mDenseSize), b3(mMaxPoints), b4(mIncremental);
    mSparseSize->setValue(mStore.getInt(kRendering, "PointCloudPointSize"));
    mDenseSize->setValue(mStore.getInt(kRendering, "StereoPointCloudPointSize"));
    const bool incremental = mStore.getBool(kRendering, "IncrementalRenderingEnabled");
    mIncremental->setChecked(incremental);
    // Integer division drops the part below a million: 2,500,000 shows as 2. A stored 400,000
    // gives 0, which the range raises to 1. The store keeps its own number until the user edits
    // the box.
    mMaxPoints->setValue(mStore.getInt(kRendering, "MaxNumberOfPoints") / kMillion);
    mMaxPoints->setEnabled(incremental);
}

void PointCloudOptionsGroupBox::showRestartNotice()
{
    if (mStore.getBool("Application", "DontShowAgainRenderingOptions"))
        return;
    QMessageBox notice;
    notice.setObjectName("RestartNotice");
    notice.setIcon(QMessageBox::Information);
    notice.setText(tr("Notice"));
    notice.setInformativeText(tr("Some options will take effect when the application is restarted."));
    // The message box takes ownership of the check box, so it needs no parent and must not be
    // deleted here.
    auto* dontShowAgain = new QCheckBox(tr("Don't show again"));
    notice.setCheckBox(dontShowAgain);
    notice.setStandardButtons(QMessageBox::Ok);
    DialogRunner::run(mContext, notice);
    mStore.setBool("Application", "DontShowAgainRenderingOptions", dontShowAgain->isChecked());
}
