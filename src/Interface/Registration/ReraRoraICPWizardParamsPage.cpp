#include "Interface/Registration/ReraRoraICPWizardParamsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "Interface/Registration/ReraRoraICPWizard.h"
#include "Workspace/WorkspaceDocument.h"

ReraRoraICPWizardParamsPage::ReraRoraICPWizardParamsPage(ReraRoraICPWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Parameters"));

    const auto errorBox = [this](const char* name) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setDecimals(8);
        box->setRange(1e-8, 100);
        return box;
    };
    mIterations = new QSpinBox(this);
    mIterations->setObjectName("IterationsSpinBox");
    mIterations->setRange(1, 1000);
    mRelativeError = errorBox("RelativeErrorSpinBox");
    mAbsoluteError = errorBox("AbsoluteErrorSpinBox");

    mAutomaticRemoval = new QRadioButton(tr("Automatic point removal (x84)"), this);
    mAutomaticRemoval->setObjectName("AutomaticRemovalButton");
    mDistanceRemoval = new QRadioButton(tr("Max distance point removal:"), this);
    mDistanceRemoval->setObjectName("DistanceRemovalButton");
    mRemovalGroup = new QButtonGroup(this);
    mRemovalGroup->setExclusive(true);
    mRemovalGroup->addButton(mAutomaticRemoval, 0);
    mRemovalGroup->addButton(mDistanceRemoval, 1);
    mDistance = new QDoubleSpinBox(this);
    mDistance->setObjectName("DistanceSpinBox");
    mDistance->setDecimals(4);
    mDistance->setRange(1e-8, 100000);
    mSamplingLimit = new QSpinBox(this);
    mSamplingLimit->setObjectName("SamplingLimitSpinBox");
    mSamplingLimit->setRange(1000, 1000000);
    mScale = new QCheckBox(tr("Enable scale adjustment"), this);
    mScale->setObjectName("ScaleCheckBox");

    auto* stop = new QGroupBox(tr("Stop conditions"), this);
    auto* stopLayout = new QGridLayout(stop);
    stopLayout->addWidget(new QLabel(tr("Max iterations"), stop), 0, 0);
    stopLayout->addWidget(mIterations, 0, 1);
    stopLayout->addWidget(new QLabel(tr("Relative error:"), stop), 1, 0);
    stopLayout->addWidget(mRelativeError, 1, 1);
    stopLayout->addWidget(new QLabel(tr("Absolute error:"), stop), 2, 0);
    stopLayout->addWidget(mAbsoluteError, 2, 1);

    auto* research = new QGroupBox(tr("'Research' parameters"), this);
    auto* researchLayout = new QGridLayout(research);
    researchLayout->addWidget(mAutomaticRemoval, 0, 0);
    researchLayout->addWidget(mDistanceRemoval, 1, 0);
    researchLayout->addWidget(mDistance, 1, 1);
    researchLayout->addWidget(new QLabel(tr("Random sampling limit:"), research), 2, 0);
    researchLayout->addWidget(mSamplingLimit, 2, 1);
    researchLayout->addWidget(mScale, 3, 0, 1, 2);

    auto* layout = new QGridLayout(this);
    layout->addWidget(stop, 0, 0);
    layout->addWidget(research, 1, 0);

    connect(mIterations, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ReraRoraICPWizardParamsPage::onIterationsSpinBoxChanged);
    connect(mRelativeError, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ReraRoraICPWizardParamsPage::onRelativeErrorSpinBoxChanged);
    connect(mAbsoluteError, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ReraRoraICPWizardParamsPage::onAbsoluteErrorSpinBoxChanged);
    connect(mDistance, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ReraRoraICPWizardParamsPage::onDistanceSpinBoxChanged);
    connect(mSamplingLimit, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ReraRoraICPWizardParamsPage::onRandomSamplingLimitSpinBoxChanged);
    connect(mRemovalGroup, &QButtonGroup::idToggled, this,
            &ReraRoraICPWizardParamsPage::onPointRemovalOptionButtonToggled);
}

void ReraRoraICPWizardParamsPage::initializePage()
{
    const ReraRoraICPWizardSharedData data = *mWizard->sharedData();
    mIterations->setValue(data.maxIterations);
    mRelativeError->setValue(data.relativeError);
    mAbsoluteError->setValue(data.absoluteError);
    mDistance->setValue(data.maxDistance);
    mSamplingLimit->setValue(data.randomSamplingLimit);
    mDistance->setSuffix(QString(" %1").arg(mWizard->document().unitOfMeasurement()));
    mDistanceRemoval->click();
    mScale->setChecked(data.scaleAdjustment);
}

bool ReraRoraICPWizardParamsPage::validatePage()
{
    ReraRoraICPWizardSharedData& data = *mWizard->sharedData();
    data.maxDistance = mRemovalGroup->checkedId() == 1 ? mDistance->value() : 0.0;
    data.scaleAdjustment = mScale->isChecked();
    return true;
}

void ReraRoraICPWizardParamsPage::onIterationsSpinBoxChanged(int value)
{
    mWizard->sharedData()->maxIterations = value;
}

void ReraRoraICPWizardParamsPage::onRelativeErrorSpinBoxChanged(double value)
{
    mWizard->sharedData()->relativeError = value;
}

void ReraRoraICPWizardParamsPage::onAbsoluteErrorSpinBoxChanged(double value)
{
    mWizard->sharedData()->absoluteError = value;
}

void ReraRoraICPWizardParamsPage::onDistanceSpinBoxChanged(double value) { mWizard->sharedData()->maxDistance = value; }

void ReraRoraICPWizardParamsPage::onRandomSamplingLimitSpinBoxChanged(int value)
{
    mWizard->sharedData()->randomSamplingLimit = value;
}

void ReraRoraICPWizardParamsPage::onPointRemovalOptionButtonToggled(int id, bool checked)
{
    mDistance->setEnabled(id == 1 && checked);
}
