/*
 * Builds seven exclusive radio groups from one table and keeps them in step with the Miravel
 * settings through clicks alone. Constructing the page writes nothing; initializePage maps the
 * stored keys to a button id per group and clicks that button, and the idClicked connection runs
 * the handler that stores the group's whole row. User clicks take the same path. The thresholds in
 * initializePage and the value tables in the handlers depend on each other: a stored row has to
 * map back to its own id.
 */
#include "Interface/ProjectSetup/ProjectWizardSettingsPage.h"

#include <QWizard>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <vector>

#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "VeskCore/Settings/Settings.h"

namespace {

// The text is only marked for translation in the table and is translated when the button is made.
// The id comes back in idClicked, where the handlers index or compare it, so it does not depend on
// the order on the page.
struct OrientationChoice {
    const char* text;
    int id;
};

struct OrientationGroup {
    const char* title;
    const char* objectName;
    std::vector<OrientationChoice> choices;
};

const char kMiravel[] = "Miravel";

} // namespace

ProjectWizardSettingsPage::ProjectWizardSettingsPage(ProjectSetupState& state, QWidget* parent)
    : StyledWizardPage(parent), mOwner(&state)
{
    setObjectName("ProjectWizardSettingsPage");
    setStyledTitle(tr("Project Wizard Settings Page"));
    setStyledSubTitle(tr("Select the desired settings."));

    // Rows match the Group enum by position alone: moving a row without its enumerator would
    // connect it to another group's handler. Bundle Adjustment shows that ids and display order
    // differ, with 2, 0, 1 from left to right.
    const OrientationGroup groups[GroupCount] = {
        {QT_TR_NOOP("Keypoint Density"),
         "KeypointDensity",
         {{QT_TR_NOOP("Very Low"), 0},
          {QT_TR_NOOP("Low"), 1},
          {QT_TR_NOOP("Medium"), 2},
          {QT_TR_NOOP("High"), 3},
          {QT_TR_NOOP("Very High"), 4}}},
        {QT_TR_NOOP("Matching Type"),
         "MatchingType",
         {{QT_TR_NOOP("Very Fast"), 0}, {QT_TR_NOOP("Fast"), 1}, {QT_TR_NOOP("Accurate"), 2}}},
        {QT_TR_NOOP("Matching Stage Depth"),
         "MatchingStageDepth",
         {{QT_TR_NOOP("Automatic"), 0},
          {QT_TR_NOOP("Low"), 1},
          {QT_TR_NOOP("Medium"), 2},
          {QT_TR_NOOP("High"), 3},
          {QT_TR_NOOP("Full"), 4}}},
        {QT_TR_NOOP("Reprojection Error Tolerance"),
         "ReprojectionErrorTolerance",
         {{QT_TR_NOOP("Very Strict"), 0}, {QT_TR_NOOP("Strict"), 1}, {QT_TR_NOOP("Normal"), 2}, {QT_TR_NOOP("Wide"), 3}}},
        {QT_TR_NOOP("Reconstruction Engine"),
         "ReconstructionEngine",
         {{QT_TR_NOOP("Incremental"), 0}, {QT_TR_NOOP("Global"), 1}}},
        {QT_TR_NOOP("Bundle Adjustment"),
         "BundleAdjustment",
         {{QT_TR_NOOP("Local And Restrained"), 2}, {QT_TR_NOOP("Local"), 0}, {QT_TR_NOOP("Full"), 1}}},
        {QT_TR_NOOP("Photo Ordering"),
         "PhotoOrdering",
         {{QT_TR_NOOP("Unordered"), 0},
          {QT_TR_NOOP("Sequential"), 1},
          {QT_TR_NOOP("Circular"), 2},
          {QT_TR_NOOP("Approximate Grid"), 3}}},
    };

    mModeWidget = new SettingsModeWidget(SettingsModeWidget::AdvancedMode, false, this);
    auto* layout = new QVBoxLayout(this);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(mModeWidget, 0, Qt::AlignRight);
    layout->addLayout(modeRow);
    for (int g = 0; g < GroupCount; ++g) {
        auto* box = new QGroupBox(tr(groups[g].title), this);
        box->setObjectName(groups[g].objectName);
        auto* row = new QHBoxLayout(box);
        mGroups[g] = new QButtonGroup(box);
        mGroups[g]->setExclusive(true);
        for (const OrientationChoice& choice : groups[g].choices) {
            auto* button = new QRadioButton(tr(choice.text), box);
            row->addStretch();
            row->addWidget(button);
            mGroups[g]->addButton(button, choice.id);
        }
        row->addStretch();
        layout->addWidget(box);
    }
    layout->addStretch();

    // idClicked also fires for a click() made in code, but not for setChecked(); initializePage
    // relies on that to run the handlers.
    connect(mGroups[KeypointDensity], &QButtonGroup::idClicked, this,
            &ProjectWizardSettingsPage::onKeypointDensityChanged);
    connect(mGroups[MatchingType], &QButtonGroup::idClicked, this, &ProjectWizardSettingsPage::onMatchingTypeChanged);
    connect(mGroups[MatchingDepth], &QButtonGroup::idClicked, this,
            &ProjectWizardSettingsPage::onMatchingDensityChanged);
    connect(mGroups[ErrorTolerance], &QButtonGroup::idClicked, this,
            &ProjectWizardSettingsPage::onErrorToleranceChanged);
    connect(mGroups[ReconstructionEngine], &QButtonGroup::idClicked, this,
            &ProjectWizardSettingsPage::onReconstructionEngineChanged);
    connect(mGroups[BundleAdjustment], &QButtonGroup::idClicked, this,
            &ProjectWizardSettingsPage::onBundleAdjustmentChanged);
    connect(mGroups[PhotoOrdering], &QButtonGroup::idClicked, this,
            &ProjectWizardSettingsPage::onPhotoOrderingChanged);
    connect(mModeWidget, &SettingsModeWidget::modeChanged, this, &ProjectWizardSettingsPage::onSettingsModeChanged);
}

// Uses click() rather than setting the check mark, so that the group's handler stores its values
// even when the button is already checked. An id without a button is ignored.
void ProjectWizardSettingsPage::clickButton(Group group, int buttonId)
{
    if (QAbstractButton* button = mGroups[group]->button(buttonId))
        button->click();
}

void ProjectWizardSettingsPage::initializePage()
{
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (settings) {
        const int keypoints = settings->getInt(kMiravel, "MaxKeypointsPerImage");
        // Only the keypoint count decides the choice, but the click rewrites the levels and the
        // resolution too. A stored 9000 selects id 2 and leaves 10000 keypoints, 16 levels and a
        // resolution of 3000.
        clickButton(KeypointDensity, keypoints <= 6000    ? 0
                                     : keypoints <= 8000  ? 1
                                     : keypoints <= 17500 ? 2
                                     : keypoints <= 27500 ? 3
                                                          : 4);
        const int views = settings->getInt(kMiravel, "NumberOfMatchViews");
        // The written values 0, 2, 8, 20 and 10000 map back to ids 0 to 4; a stored 15 becomes id
        // 3 and is saved as 20.
        clickButton(MatchingDepth, views == 0 ? 0 : views <= 2 ? 1 : views <= 10 ? 2 : views <= 20 ? 3 : 4);
        const bool breakup = settings->getBool(kMiravel, "MatchingBreakup");
        const int preemptive = settings->getInt(kMiravel, "MatchingPreemptiveNeighborFeatures");
        // Breakup is tested first because the Accurate row also stores a preemptive count of 0,
        // which by itself would look like Very Fast.
        clickButton(MatchingType, !breakup ? 2 : preemptive < 10 ? 0 : 1);
        // The bounds lie half-way between the values the buttons write, so
        // that each choice is found again on the next entry.
        const double tolerance = settings->getDouble(kMiravel, "ReprojectionThreshold");
        clickButton(ErrorTolerance, tolerance <= 1.5 ? 0 : tolerance <= 2.5 ? 1 : tolerance <= 4.0 ? 2 : 3);
        // Clicks reach enabled buttons only.
        for (QAbstractButton* button : mGroups[PhotoOrdering]->buttons())
            button->setEnabled(true);
        const int sequence = settings->getInt(kMiravel, "StructSequence");
        // Any value outside 1 to 3 falls back to Unordered and is stored as 0.
        clickButton(PhotoOrdering, sequence >= 1 && sequence <= 3 ? sequence : 0);
        clickButton(ReconstructionEngine, settings->getBool(kMiravel, "GlobalReconstruction") ? 1 : 0);
        const int tracks = settings->getInt(kMiravel, "MaximumTracksPerCameraOnBA");
        // Zero and negative counts are treated as Full, like those above 3000. The written 300,
        // 500 and 5000 lead back to ids 2, 0 and 1; a stored 1000 becomes Local and is saved as
        // 500.
        clickButton(BundleAdjustment, tracks <= 0 || tracks > 3000 ? 1 : tracks > 300 ? 0 : 2);
    }
    // With a known position for every photo the ordering does not matter.
    const bool ordering =
        !mOwner || mOwner->cameraConstraints().size() != mOwner->cameras().size();
    // This follows the click above, so the stored ordering is still shown when the group is greyed
    // out. Only the sizes are compared, so two empty lists disable the group as well.
    for (QAbstractButton* button : mGroups[PhotoOrdering]->buttons())
        button->setEnabled(ordering);
    // Without the blocker, a modeChanged from setMode would run onSettingsModeChanged, which steps
    // the wizard back and forward while it is still entering this page.
    const QSignalBlocker blocker(mModeWidget);
    mModeWidget->setMode(SettingsModeWidget::AdvancedMode);
}

bool ProjectWizardSettingsPage::validatePage()
{
    // The choices were stored as they were clicked. Only the preset names are left, and they are
    // replaced even if the user changed nothing here.
    if (VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr) {
        settings->setValue(kMiravel, "PresetCategory", "Custom settings used");
        settings->setValue(kMiravel, "Preset", "Custom settings used");
    }
    return isComplete();
}

void ProjectWizardSettingsPage::onErrorToleranceChanged(int buttonId)
{
    static const double values[] = {1.0, 2.0, 3.0, 5.0};
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (!settings || buttonId < 0 || buttonId > 3)
        return;
    settings->setValue(kMiravel, "ReprojectionThreshold", values[buttonId]);
    settings->setValue(kMiravel, "FinalMaxReprojectionError", values[buttonId]);
}

void ProjectWizardSettingsPage::onMatchingDensityChanged(int buttonId)
{
    // Each value has to stay inside its own range in initializePage: 8, for example, must lie
    // above 2 and not above 10 to be found again as Medium.
    static const int values[] = {0, 2, 8, 20, 10000};
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (settings && buttonId >= 0 && buttonId <= 4)
        settings->setValue(kMiravel, "NumberOfMatchViews", values[buttonId]);
}

void ProjectWizardSettingsPage::onMatchingTypeChanged(int buttonId)
{
    // Both tables are read with the same id: Fast (1) stores 1 and 10. The 8 of Very Fast has to
    // stay below the limit of 10 in initializePage, or it would come back as Fast.
    static const int breakup[] = {2, 1, 0};
    static const int preemptive[] = {8, 10, 0};
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (!settings || buttonId < 0 || buttonId > 2)
        return;
    settings->setValue(kMiravel, "MatchingBreakup", breakup[buttonId]);
    settings->setValue(kMiravel, "MatchingPreemptiveNeighborFeatures", preemptive[buttonId]);
    settings->setValue(kMiravel, "UseSymmetricMatches", true);
}

void ProjectWizardSettingsPage::onKeypointDensityChanged(int buttonId)
{
    // The three tables form one row per id: Low (1) stores 7500 keypoints, 12 levels and a
    // resolution of 3000.
    static const int keypoints[] = {5000, 7500, 10000, 20000, 30000};
    static const int levels[] = {8, 12, 16, 16, 16};
    static const int resolution[] = {2000, 3000, 3000, 4000, 5000};
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (!settings || buttonId < 0 || buttonId > 4)
        return;
    settings->setValue(kMiravel, "MaxKeypointsPerImage", keypoints[buttonId]);
    settings->setValue(kMiravel, "KeypointNumberOfLevels", levels[buttonId]);
    settings->setValue(kMiravel, "MaxResolution", resolution[buttonId]);
}

void ProjectWizardSettingsPage::onPhotoOrderingChanged(int buttonId)
{
    // Circular (2) and approximate grid (3) lie above the range the defaults
    // declare; they are written all the same.
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (settings && buttonId >= 0 && buttonId <= 3)
        settings->setValue(kMiravel, "StructSequence", buttonId);
}

void ProjectWizardSettingsPage::onReconstructionEngineChanged(int buttonId)
{
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (!settings)
        return;
    if (buttonId == 0)
        settings->setValue(kMiravel, "GlobalReconstruction", false);
    else if (buttonId == 1)
        settings->setValue(kMiravel, "GlobalReconstruction", true);
    // Written for both engines, and also for an unknown id, which leaves GlobalReconstruction as
    // it was.
    settings->setValue(kMiravel, "IncrementalAfterGlobalReconstruction", true);
}

void ProjectWizardSettingsPage::onBundleAdjustmentChanged(int buttonId)
{
    VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr;
    if (!settings)
        return;
    // There is no range check: every id other than 0 and 2 takes the Full values, 5000 and 5000.
    // Local (0) gives 500 and 1000.
    const int tracks = buttonId == 2 ? 300 : buttonId == 0 ? 500 : 5000;
    const int autocalibrationTracks = buttonId == 2 ? 500 : buttonId == 0 ? 1000 : 5000;
    settings->setValue(kMiravel, "MaximumTracksPerCameraOnBA", tracks);
    settings->setValue(kMiravel, "MaximumTracksPerCameraOnBAAC", autocalibrationTracks);
}

void ProjectWizardSettingsPage::onSettingsModeChanged(int mode)
{
    if (VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr) {
        // Stored before the wizard moves, so that the page routing run by next() can see the new
        // mode.
        settings->setValue("Presets", "SettingsMode", mode);
        settings->setValue("Presets", "WasPresetsChoosen", mode == 0);
    }
    if (QWizard* owner = wizard()) {
        // Stepping back and forward makes the wizard choose its page again. back() calls the empty
        // cleanupPage, so the values clicked so far stay. Outside a wizard only the store changes.
        owner->back();
        owner->next();
    }
}
