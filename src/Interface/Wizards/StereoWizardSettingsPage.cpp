#include "Interface/Wizards/StereoWizardSettingsPage.h"

#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <QWizard>

#include "DozuViD/Camera.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/PhaseSettingsMode.h"
#include "Interface/Wizards/PhaseWizardRules.h"
#include "Interface/Common/RadioButtonRow.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

const char* const stereoGroup = "Stereo";

QGroupBox* stereoButtonBox(const QString& title, const QStringList& texts, QButtonGroup* group, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setLayout(radioButtonRow(texts, group, box));
    return box;
}

void setStereoSlider(QSlider* slider, QLabel* label, int value)
{
    slider->setValue(value);
    label->setText(percentText(slider->value()));
}

} // namespace

StereoWizardSettingsPage::StereoWizardSettingsPage(QWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mServices(services), mSettings(services.settingsStore())
{
    setObjectName("StereoWizardSettingsPage");
    setStyledTitle(tr("Stereo Settings Page"));
    setStyledSubTitle(tr("Please select the desired settings."));

    mNearestCameras = new QComboBox(this);
    mNearestCameras->setObjectName("NearestCameras");
    mNearestCameras->addItems({"2", "3", "4", "5"});
    mResolution = new QSlider(Qt::Horizontal, this);
    mResolution->setObjectName("Resolution");
    mResolution->setRange(5, 100);
    mResolutionLabel = new QLabel(this);
    mNoise = new QSlider(Qt::Horizontal, this);
    mNoise->setObjectName("NoiseFiltering");
    mNoise->setRange(0, 100);
    mNoiseLabel = new QLabel(this);
    mDepthLevels = new QComboBox(this);
    mDepthLevels->setObjectName("DepthLevels");
    mDepthLevels->addItems({"0", "1", "2"});
    mLooseness = new QSlider(Qt::Horizontal, this);
    mLooseness->setObjectName("Looseness");
    mLooseness->setRange(0, 100);
    mLoosenessLabel = new QLabel(this);

    mOutputType = new QButtonGroup(this);
    mDiscretization = new QButtonGroup(this);
    mVotingType = new QButtonGroup(this);
    mShapeFromSilhouette = new QButtonGroup(this);
    QGroupBox* output = stereoButtonBox(tr("Output type"), {tr("Raw"), tr("Refined")}, mOutputType, this);
    QGroupBox* discretization = stereoButtonBox(
        tr("Discretization Level"), {tr("Low"), tr("Medium"), tr("High"), tr("Very High"), tr("Huge")},
        mDiscretization, this);
    QGroupBox* voting = stereoButtonBox(tr("Voting type"), {tr("Direct"), tr("Hierarchical")}, mVotingType, this);
    auto* silhouette = new QGroupBox(tr("Shape From Silhouette"), this);
    auto* silhouetteRows = new QVBoxLayout(silhouette);
    silhouetteRows->addLayout(radioButtonRow({tr("Off"), tr("On"), tr("Use for Stereo Initialization")},
                                              mShapeFromSilhouette, silhouette));
    auto* looseness = new QHBoxLayout;
    looseness->addWidget(new QLabel(tr("Looseness: "), silhouette));
    looseness->addWidget(mLooseness);
    looseness->addWidget(mLoosenessLabel);
    silhouetteRows->addLayout(looseness);

    QHBoxLayout* modeRow = settingsModeRow(mModeSwitch);

    auto* form = new QFormLayout;
    form->addRow(tr("Number of nearest Cameras"), mNearestCameras);
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(mResolution);
    resolutionRow->addWidget(mResolutionLabel);
    form->addRow(tr("Resolution"), resolutionRow);
    auto* noiseRow = new QHBoxLayout;
    noiseRow->addWidget(mNoise);
    noiseRow->addWidget(mNoiseLabel);
    form->addRow(tr("Noise Filtering"), noiseRow);
    form->addRow(tr("Depth Map Hierarchical Levels"), mDepthLevels);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modeRow);
    layout->addWidget(output);
    layout->addLayout(form);
    layout->addWidget(discretization);
    layout->addWidget(voting);
    layout->addWidget(silhouette);
    layout->addStretch();

    connect(mResolution, &QSlider::valueChanged, this, &StereoWizardSettingsPage::onImageResolutionChanged);
    connect(mNoise, &QSlider::valueChanged, this, &StereoWizardSettingsPage::onNoiseFilteringChanged);
    connect(mLooseness, &QSlider::valueChanged, this, &StereoWizardSettingsPage::onShapeFromSilhouetteLoosenessChanged);
    connect(mNearestCameras, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StereoWizardSettingsPage::onNumberOfNearestCamChanged);
    connect(mDepthLevels, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StereoWizardSettingsPage::onNumberOfDepthMapLevelsChanged);
    connect(mDiscretization, &QButtonGroup::idClicked, this, &StereoWizardSettingsPage::onDiscretizationLevelChanged);
    connect(mOutputType, &QButtonGroup::idClicked, this, &StereoWizardSettingsPage::onOutputTypeChanged);
    connect(mVotingType, &QButtonGroup::idClicked, this, &StereoWizardSettingsPage::onVotingTypeChanged);
    connect(mShapeFromSilhouette, &QButtonGroup::idClicked, this,
            &StereoWizardSettingsPage::onShapeFromSilhouetteChanged);
    connect(mModeSwitch, &SettingsModeWidget::modeChanged, this, &StereoWizardSettingsPage::onSettingsModeChanged);
}

int StereoWizardSettingsPage::maskedOrientedCameras() const
{
    int masked = 0;
    for (const WorkspaceCameraPtr& camera : mServices.workspaceDocument().getCameras(false))
        if (camera->getCamera() && camera->getCamera()->hasMask())
            ++masked;
    return masked;
}

void StereoWizardSettingsPage::initializePage()
{
    if (!mSettings)
        return;
    SettingsQt& s = *mSettings;
    mNearestCameras->setCurrentIndex(std::clamp(s.getInt(stereoGroup, "NumberOfNearestCameras"), 2, 5) - 2);
    mDepthLevels->setCurrentIndex(std::clamp(s.getInt(stereoGroup, "AdditionalPyramidLevels"), 0, 2));
    setStereoSlider(mNoise, mNoiseLabel, PhaseWizardRules::percentOfFraction(s.getDouble(stereoGroup, "NoiseFiltering")));
    setStereoSlider(mLooseness, mLoosenessLabel,
                    PhaseWizardRules::percentOfFraction(s.getDouble(stereoGroup, "ShapeFromSilhouetteLooseness")));
    setStereoSlider(mResolution, mResolutionLabel, std::clamp(s.getInt(stereoGroup, "MaxResolutionPercent"), 5, 100));

    // The discretization, then the voting that its stored minimum tells;
    // both keys end consistent with the buttons.
    const int bins = s.getInt(stereoGroup, "NumberOfBins");
    const int minimum = s.getInt(stereoGroup, "NumberOfBinsMin");
    if (QAbstractButton* level = mDiscretization->button(PhaseWizardRules::levelOfBins(bins))) {
        level->click();
    } else {
        // A level no button offers (8192 bins): none is shown checked.
        mDiscretization->setExclusive(false);
        for (QAbstractButton* button : mDiscretization->buttons())
            button->setChecked(false);
        mDiscretization->setExclusive(true);
    }
    mVotingType->button(minimum != bins ? 1 : 0)->click();

    const bool silhouettes = maskedOrientedCameras() >= 4;
    for (QAbstractButton* button : mShapeFromSilhouette->buttons())
        button->setEnabled(silhouettes);
    mLooseness->setEnabled(false);
    mLoosenessLabel->setEnabled(false);
    mShapeFromSilhouette->button(0)->click();

    mOutputType->button(s.getBool(stereoGroup, "RawOutput") ? 0 : 1)->click();
    s.setValue(stereoGroup, "UseSteerableNCC", true);

    const QSignalBlocker blocker(mModeSwitch);
    mModeSwitch->setMode(SettingsModeWidget::AdvancedMode);
}

bool StereoWizardSettingsPage::validatePage()
{
    markCustomSettings(mSettings, stereoGroup);
    return isComplete();
}

void StereoWizardSettingsPage::onImageResolutionChanged(int value)
{
    if (mSettings)
        mSettings->setValue(stereoGroup, "MaxResolutionPercent", value);
    mResolutionLabel->setText(percentText(value));
}

void StereoWizardSettingsPage::onNoiseFilteringChanged(int value)
{
    if (mSettings)
        mSettings->setValue(stereoGroup, "NoiseFiltering", value / 100.0);
    mNoiseLabel->setText(percentText(value));
}

void StereoWizardSettingsPage::onShapeFromSilhouetteLoosenessChanged(int value)
{
    if (mSettings)
        mSettings->setValue(stereoGroup, "ShapeFromSilhouetteLooseness", PhaseWizardRules::loosenessOfPercent(value));
    mLoosenessLabel->setText(percentText(value));
}

void StereoWizardSettingsPage::onNumberOfNearestCamChanged(int index)
{
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (!combo)
        combo = mNearestCameras;
    if (mSettings && index >= 0)
        mSettings->setQString(stereoGroup, "NumberOfNearestCameras", combo->itemText(index));
}

void StereoWizardSettingsPage::onNumberOfDepthMapLevelsChanged(int index)
{
    if (mSettings && index >= 0)
        mSettings->setQString(stereoGroup, "AdditionalPyramidLevels", QString::number(index));
}

void StereoWizardSettingsPage::applyVotingRule(bool hierarchical)
{
    if (!mSettings)
        return;
    const int bins = mSettings->getInt(stereoGroup, "NumberOfBins");
    mSettings->setValue(stereoGroup, "NumberOfBinsMin", PhaseWizardRules::votingMinimum(hierarchical, bins));
}

void StereoWizardSettingsPage::onDiscretizationLevelChanged(int id)
{
    const int bins = PhaseWizardRules::binsOfLevel(id);
    if (mSettings && bins > 0)
        mSettings->setValue(stereoGroup, "NumberOfBins", bins);
    applyVotingRule(mVotingType->checkedId() == 1);
}

void StereoWizardSettingsPage::onOutputTypeChanged(int id)
{
    if (mSettings && (id == 0 || id == 1))
        mSettings->setValue(stereoGroup, "RawOutput", id == 0);
}

void StereoWizardSettingsPage::onVotingTypeChanged(int id) { applyVotingRule(id == 1); }

void StereoWizardSettingsPage::onShapeFromSilhouetteChanged(int)
{
    const int checked = mShapeFromSilhouette->checkedId();
    const bool on = checked == 1;
    for (QAbstractButton* button : mOutputType->buttons() + mVotingType->buttons())
        button->setEnabled(!on);
    for (QWidget* widget : std::initializer_list<QWidget*>{mNearestCameras, mResolution, mResolutionLabel, mNoise,
                                                           mNoiseLabel, mDepthLevels})
        widget->setEnabled(!on);
    mLooseness->setEnabled(checked == 1 || checked == 2);
    mLoosenessLabel->setEnabled(checked == 1 || checked == 2);
    if (mSettings) {
        mSettings->setValue(stereoGroup, "UseShapeFromSilhouette", checked == 1);
        mSettings->setValue(stereoGroup, "UseShapeFromSilhouetteForInitialization", checked == 2);
    }
}

void StereoWizardSettingsPage::onSettingsModeChanged(int mode) { applySettingsMode(mSettings, wizard(), mode); }
