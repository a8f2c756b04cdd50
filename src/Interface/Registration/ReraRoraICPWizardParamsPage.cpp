/*
 * Connects the parameter widget to the shared record in both directions. On entry the record fills
 * the boxes; after that, each change of a number box is written back by its slot. The scale option
 * and the choice between automatic and distance removal have no such slot here, so the record
 * learns them when the page is left. Until then its distance is simply the number in the box.
 */
#include "Interface/Registration/ReraRoraICPWizardParamsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "Interface/Registration/IcpParametersWidget.h"
#include "Interface/Registration/ReraRoraICPWizard.h"
#include "Workspace/WorkspaceDocument.h"

ReraRoraICPWizardParamsPage::ReraRoraICPWizardParamsPage(ReraRoraICPWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Parameters"));

    mWidget = new IcpParametersWidget(tr("Enable scale adjustment"), "ScaleCheckBox", this);
    // The controls belong to the widget; the page keeps pointers to them for its connections and
    // for loading values.
    mIterations = mWidget->iterations();
    mRelativeError = mWidget->relativeError();
    mAbsoluteError = mWidget->absoluteError();
    mRemovalGroup = mWidget->removalGroup();
    mDistanceRemoval = mWidget->distanceRemoval();
    mDistance = mWidget->distance();
    mSamplingLimit = mWidget->samplingLimit();
    mScale = mWidget->option();
    auto* layout = new QGridLayout(this);
    layout->addWidget(mWidget, 0, 0);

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
}

void ReraRoraICPWizardParamsPage::initializePage()
{
    // Works on a copy, because a setValue that changes a box runs a slot that writes to the record
    // while the values are still being loaded. A value the box rounds or limits is therefore also
    // written back in that form.
    const ReraRoraICPWizardSharedData data = *mWizard->sharedData();
    mIterations->setValue(data.maxIterations);
    mRelativeError->setValue(data.relativeError);
    mAbsoluteError->setValue(data.absoluteError);
    mDistance->setValue(data.maxDistance);
    mSamplingLimit->setValue(data.randomSamplingLimit);
    // The unit is read on each entry, as it belongs to the document and not to the record.
    mDistance->setSuffix(QString(" %1").arg(mWizard->document().unitOfMeasurement()));
    // A real click, unlike setChecked, also sends the clicked signal. Each entry through Next thus
    // starts with distance removal, even if automatic was chosen before.
    mDistanceRemoval->click();
    mScale->setChecked(data.scaleAdjustment);
}

bool ReraRoraICPWizardParamsPage::validatePage()
{
    ReraRoraICPWizardSharedData& data = *mWizard->sharedData();
    // Overrides what the distance slot stored: with 2.5 in the box, the record gets 2.5 for
    // distance removal and 0 for automatic.
    data.maxDistance = mWidget->chosenDistance();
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

