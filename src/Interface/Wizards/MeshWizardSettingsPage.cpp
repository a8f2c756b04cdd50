/*
 * Edits the surface settings through a set of controls tied to the settings store. On entry
 * initializePage() reads the store into mOptions and then moves the controls, which fires the same
 * slots a user's change would. Most slots change one part of mOptions and call commitOptions();
 * the smoothness slot writes its keys directly and keeps mOptions in step. Because the slots also
 * run during entry, the options must be read before any control is touched, and values outside a
 * control's range come back to the store limited to it.
 */
#include "Interface/Wizards/MeshWizardSettingsPage.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/PhaseSettingsMode.h"
#include "Interface/Wizards/PhaseWizardRules.h"
#include "Interface/Common/RadioButtonRow.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "InterfaceCore/StageOptionsMapping.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"

namespace {

const char* const surfaceGroup = "Surface";

} // namespace

// The store pointer comes from the services and can be null, which is why initializePage() and the
// writing slots test it.
MeshWizardSettingsPage::MeshWizardSettingsPage(QWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mSettings(services.settingsStore())
{
    setObjectName("MeshWizardSettingsPage");
    setStyledTitle(tr("Mesh creation Settings Page"));
    setStyledSubTitle(tr("Please select the desired settings."));

    mPolygonCount = new QButtonGroup(this);
    mReconstructionType = new QButtonGroup(this);
    mPhotoconsistency = new QButtonGroup(this);

    auto* polygons = new QGroupBox(tr("Polygon Count"), this);
    polygons->setLayout(radioButtonRow({tr("Low"), tr("Medium"), tr("High"), tr("Very High"), tr("Huge")},
                                      mPolygonCount, polygons));

    mSmoothness = new QSlider(Qt::Horizontal, this);
    mSmoothness->setObjectName("Smoothness");
    mSmoothness->setRange(1, 100);
    mSmoothnessLabel = new QLabel(this);
    auto* smoothnessRow = new QHBoxLayout;
    smoothnessRow->addWidget(new QLabel(tr("Smoothness"), this));
    smoothnessRow->addWidget(mSmoothness);
    smoothnessRow->addWidget(mSmoothnessLabel);

    auto* reconstruction = new QGroupBox(tr("Reconstruction Type"), this);
    // The slots rely on the button order: id 0 is smooth and id 1 is sharp, just as 0 is off and 1
    // is on in the photoconsistency group.
    reconstruction->setLayout(radioButtonRow({tr("Smooth"), tr("Sharp")}, mReconstructionType, reconstruction));

    auto* refinement = new QGroupBox(tr("Photoconsistency Based Optimization"), this);
    mResolution = new QSlider(Qt::Horizontal, refinement);
    mResolution->setObjectName("PCResolution");
    mResolution->setRange(1, 100);
    mResolutionLabel = new QLabel(refinement);
    mNeighbors = new QComboBox(refinement);
    mNeighbors->setObjectName("PCNeighbors");
    // Entry n sits at index n - 1, so 4 neighbours is index 3. Reading goes by the entry's text,
    // while initializePage() selects by index; both must follow if the entries change.
    for (int n = 1; n <= 10; ++n)
        mNeighbors->addItem(QString::number(n));
    mMaxIterations = new QSpinBox(refinement);
    mMaxIterations->setObjectName("PCMaxIterations");
    mMaxIterations->setRange(1, 100);
    mReprojectionArea = new QDoubleSpinBox(refinement);
    mReprojectionArea->setObjectName("PCReprojectionArea");
    // Setting a value outside a range gives the nearest bound: a stored area of 4 would show as 8.
    mReprojectionArea->setRange(8, 256);
    mReprojectionArea->setSingleStep(0.1);
    mSubdivisions = new QSpinBox(refinement);
    mSubdivisions->setObjectName("PCSubdivisions");
    mSubdivisions->setRange(0, 2);
    mSymmetricPairs = new QCheckBox(tr("Use Symmetric Pairs"), refinement);
    mSymmetricPairs->setObjectName("PCSymmetricPairs");
    mNeighborsRowLabel = new QLabel(tr("Number of neighbor cameras: "), refinement);
    mResolutionRowLabel = new QLabel(tr("Image Resolution: "), refinement);
    mIterationsRowLabel = new QLabel(tr("Max Iterations: "), refinement);
    mAreaRowLabel = new QLabel(tr("Target Reprojection Area: "), refinement);
    mSubdivisionsRowLabel = new QLabel(tr("Hierarchical Subdivisions: "), refinement);

    auto* refinementLayout = new QVBoxLayout(refinement);
    refinementLayout->addLayout(radioButtonRow({tr("Off"), tr("On")}, mPhotoconsistency, refinement));
    auto* grid = new QGridLayout;
    grid->addWidget(mNeighborsRowLabel, 0, 0);
    grid->addWidget(mNeighbors, 0, 1);
    grid->addWidget(mResolutionRowLabel, 1, 0);
    grid->addWidget(mResolution, 1, 1);
    grid->addWidget(mResolutionLabel, 1, 2);
    grid->addWidget(mIterationsRowLabel, 2, 0);
    grid->addWidget(mMaxIterations, 2, 1);
    grid->addWidget(mAreaRowLabel, 3, 0);
    grid->addWidget(mReprojectionArea, 3, 1);
    grid->addWidget(mSubdivisionsRowLabel, 4, 0);
    grid->addWidget(mSubdivisions, 4, 1);
    refinementLayout->addLayout(grid);
    refinementLayout->addWidget(mSymmetricPairs);

    // Fills in mModeSwitch, so it has to come before the connection to modeChanged below.
    QHBoxLayout* modeRow = settingsModeRow(mModeSwitch);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modeRow);
    layout->addWidget(polygons);
    layout->addLayout(smoothnessRow);
    layout->addWidget(reconstruction);
    layout->addWidget(refinement);
    layout->addStretch();

    // Connected last, so that setting the ranges and adding the neighbour entries above does not
    // run the slots on a half-built page.
    connect(mPolygonCount, &QButtonGroup::idClicked, this, &MeshWizardSettingsPage::onDiscretizationLevelChanged);
    connect(mSmoothness, &QSlider::valueChanged, this, &MeshWizardSettingsPage::onSmoothnessLevelChanged);
    connect(mReconstructionType, &QButtonGroup::idClicked, this, &MeshWizardSettingsPage::onReconstructionTypeChanged);
    connect(mModeSwitch, &SettingsModeWidget::modeChanged, this, &MeshWizardSettingsPage::onSettingsModeChanged);
    connect(mPhotoconsistency, &QButtonGroup::idClicked, this, &MeshWizardSettingsPage::onPCChanged);
    connect(mResolution, &QSlider::valueChanged, this, &MeshWizardSettingsPage::onPCImageResolutionChanged);
    connect(mNeighbors, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MeshWizardSettingsPage::onPCNumberOfNearestCamChanged);
    connect(mMaxIterations, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MeshWizardSettingsPage::onPCMaxIterationsChanged);
    connect(mReprojectionArea, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &MeshWizardSettingsPage::onPCReprojectionAreaChanged);
    connect(mSubdivisions, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MeshWizardSettingsPage::onPCSubdivisionsChanged);
    connect(mSymmetricPairs, &QCheckBox::toggled, this, &MeshWizardSettingsPage::onSymmetricPairsChanged);
}

// Without a store, or before the first entry, the change stays in mOptions only, and the next
// initializePage() replaces it with what the store holds.
void MeshWizardSettingsPage::commitOptions()
{
    // Before the first entry the options are not the store's yet.
    if (mSettings && mOptionsRead)
        StageOptionsMapping::commit(mOptions, *mSettings);
}

// The row labels are listed too, so that they grey out together with their controls.
QList<QWidget*> MeshWizardSettingsPage::photoconsistencyControls() const
{
    return {mResolution,         mResolutionLabel,    mNeighbors,    mNeighborsRowLabel,    mResolutionRowLabel,
            mMaxIterations,      mReprojectionArea,   mSubdivisions, mIterationsRowLabel,   mAreaRowLabel,
            mSubdivisionsRowLabel, mSymmetricPairs};
}

void MeshWizardSettingsPage::initializePage()
{
    if (!mSettings)
        return;
    SettingsQt& s = *mSettings;
    mOptions = StageOptionsMapping::mesh(s);
    // Raised before the first control moves: the slots triggered below may now write to the store,
    // as mOptions already holds its values.
    mOptionsRead = true;
    // A copy, because the slots triggered further down write to mOptions.refinement while this
    // function is still reading the values it started from.
    const VeskBramor::RefinementOptions refinement = mOptions.refinement;
    // click() and not setChecked(): idClicked follows a click only, and it comes even when the
    // button is already checked, so the slot can bring the options in line. The level must be an
    // id of the group, as button() returns null for others.
    mPolygonCount->button(PhaseWizardRules::levelOfOctreeDepth(mOptions.octreeDepth))->click();
    const bool sharp = mOptions.sharp;
    mReconstructionType->button(sharp ? 1 : 0)->click();
    // One slider position stands for several keys, so it is worked back from the stored iterations
    // and normal neighbours, with the reconstruction type deciding how they are read.
    const int smoothness = PhaseWizardRules::sliderOfSmoothness(sharp, s.getDouble(surfaceGroup, "SmoothingIterations"),
                                                                s.getDouble(surfaceGroup, "KNNormal"));
    mSmoothness->setValue(smoothness);
    // Set here as well, because valueChanged is not emitted when the slider already stands at this
    // position.
    mSmoothnessLabel->setText(percentText(mSmoothness->value()));
    // 0: the Laplacian smoothing filter.
    s.setValue(surfaceGroup, "SmoothingFilter", 0);

    const bool refine = mOptions.refine;
    for (QWidget* widget : {static_cast<QWidget*>(mResolution), static_cast<QWidget*>(mResolutionLabel),
                            static_cast<QWidget*>(mNeighbors), static_cast<QWidget*>(mMaxIterations),
                            static_cast<QWidget*>(mReprojectionArea), static_cast<QWidget*>(mSubdivisions)})
        widget->setEnabled(refine);
    const float resolution = static_cast<float>(refinement.maxResolutionPercent);
    // The stored percentage is limited first and then cut to a whole number: 0.5 gives 1, 75.8
    // gives 75 and 150 gives 100. If the slider moves, its slot stores the whole number.
    mResolution->setValue(static_cast<int>(std::clamp(resolution, 1.0f, 100.0f)));
    mResolutionLabel->setText(percentText(mResolution->value()));
    // A stored count of 14 is limited to 10 and selects index 9; a count of 0 becomes 1 and
    // selects index 0.
    mNeighbors->setCurrentIndex(std::clamp(refinement.neighbours, 1, 10) - 1);
    // Runs onPCChanged(), which enables or disables the full list of refinement controls,
    // including the row labels and the symmetric pairs box that the loop above leaves out.
    mPhotoconsistency->button(refine ? 1 : 0)->click();

    {
        // Blocked so that showing the mode does not reach onSettingsModeChanged() and apply a mode
        // while the page is still being entered.
        const QSignalBlocker blocker(mModeSwitch);
        mModeSwitch->setMode(SettingsModeWidget::AdvancedMode);
    }
    mMaxIterations->setValue(refinement.maxIterations);
    mReprojectionArea->setValue(refinement.targetReprojectionArea);
    mSubdivisions->setValue(refinement.subdivisions);
    mSymmetricPairs->setChecked(refinement.symmetricPairs);
}

// The marking is done before the completeness test, so it happens even if the wizard then stays on
// this page.
bool MeshWizardSettingsPage::validatePage()
{
    markCustomSettings(mSettings, surfaceGroup);
    return isComplete();
}

// A depth of 0 means the id has no level, and nothing is changed. Each valid level also sets the
// depth trim to 5.0, replacing whatever trim was stored before.
void MeshWizardSettingsPage::onDiscretizationLevelChanged(int buttonId)
{
    const int depth = PhaseWizardRules::octreeDepthOfLevel(buttonId);
    if (!mSettings || depth == 0)
        return;
    mOptions.octreeDepth = depth;
    mOptions.depthTrim = 5.0;
    commitOptions();
}

void MeshWizardSettingsPage::onSmoothnessLevelChanged(int index)
{
    if (mSettings) {
        // One position yields the normal neighbours, the smoothing iterations and, for some
        // positions, a point weight. Where there is none, both mOptions and the key get 0, so a
        // weight left by an earlier position does not linger.
        const PhaseWizardRules::Smoothness s = PhaseWizardRules::smoothnessOfSlider(index);
        // The options commit the same weight and neighbours on a later change.
        mOptions.pointWeight = s.hasPointWeight ? s.pointWeight : 0.0;
        mOptions.normalNeighbours = s.knNormal;
        mSettings->setValue(surfaceGroup, "KNNormal", s.knNormal);
        mSettings->setValue(surfaceGroup, "SmoothingIterations", s.smoothingIterations);
        if (s.hasPointWeight)
            mSettings->setValue(surfaceGroup, "PointWeight", s.pointWeight);
        else
            mSettings->setValue(surfaceGroup, "PointWeight", 0);
    }
    mSmoothnessLabel->setText(percentText(index));
}

// Id 1 stores sharp and greys out the polygon buttons; id 0 stores smooth and enables them again.
// Another id leaves the stored type alone but still disables the buttons.
void MeshWizardSettingsPage::onReconstructionTypeChanged(int id)
{
    if (id == 0 || id == 1) {
        mOptions.sharp = id == 1;
        commitOptions();
    }
    // The octree depth serves the smooth (Poisson) reconstruction only.
    for (QAbstractButton* button : mPolygonCount->buttons())
        button->setEnabled(id == 0);
}

void MeshWizardSettingsPage::onSettingsModeChanged(int mode) { applySettingsMode(mSettings, wizard(), mode); }

void MeshWizardSettingsPage::onPCChanged(int)
{
    // The state is taken from the group rather than from the argument, so a direct call with some
    // other id still follows the checked button.
    const bool on = mPhotoconsistency->checkedId() == 1;
    for (QWidget* widget : photoconsistencyControls())
        widget->setEnabled(on);
    mOptions.refine = on;
    commitOptions();
}

void MeshWizardSettingsPage::onPCImageResolutionChanged(int value)
{
    mOptions.refinement.maxResolutionPercent = value;
    commitOptions();
    mResolutionLabel->setText(percentText(value));
}

void MeshWizardSettingsPage::onPCNumberOfNearestCamChanged(int index)
{
    // sender() is null when the slot is called directly instead of through a signal; the page's
    // own box is used then.
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (!combo)
        combo = mNeighbors;
    // An index of -1 means no current entry, and the last count is kept. Index 3 reads the text
    // "4" and stores 4.
    if (index >= 0) {
        mOptions.refinement.neighbours = combo->itemText(index).toInt();
        commitOptions();
    }
}

// Also reached from initializePage() when the stored number differs from the shown one: a stored
// 250 is limited to 100, and 100 is written back.
void MeshWizardSettingsPage::onPCMaxIterationsChanged(int value)
{
    mOptions.refinement.maxIterations = value;
    commitOptions();
}

void MeshWizardSettingsPage::onPCReprojectionAreaChanged(double value)
{
    mOptions.refinement.targetReprojectionArea = value;
    commitOptions();
}

void MeshWizardSettingsPage::onPCSubdivisionsChanged(int value)
{
    mOptions.refinement.subdivisions = value;
    commitOptions();
}

// toggled follows setChecked() as well as a click, but only when the state really changes.
void MeshWizardSettingsPage::onSymmetricPairsChanged(bool checked)
{
    mOptions.refinement.symmetricPairs = checked;
    commitOptions();
}
