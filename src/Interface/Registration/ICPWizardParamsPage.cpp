/*
 * Connects the ICP parameter widget to the shared record in both directions. Entering the page
 * loads the record into the widget, and each later edit is written back at once by a small lambda.
 * The distance is settled last, in validatePage(), when the user moves on.
 */
#include "Interface/Registration/ICPWizardParamsPage.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QSpinBox>

#include "Interface/Registration/ICPWizard.h"
#include "Interface/Registration/IcpParametersWidget.h"
#include "Workspace/WorkspaceDocument.h"

ICPWizardParamsPage::ICPWizardParamsPage(ICPWizard* wizard) : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Parameters"));
    mWidget = new IcpParametersWidget(tr("Fix up vector"), "FixUpVectorCheckBox", this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(mWidget, 0, 0);

    ICPWizardSharedData* data = wizard->sharedData().get();
    connect(mWidget->iterations(), QOverload<int>::of(&QSpinBox::valueChanged), this,
            [data](int value) { data->iterations = value; });
    connect(mWidget->relativeError(), QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [data](double value) { data->relativeError = value; });
    connect(mWidget->absoluteError(), QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [data](double value) { data->absoluteError = value; });
    connect(mWidget->distance(), QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [data](double value) { data->distance = value; });
    connect(mWidget->samplingLimit(), QOverload<int>::of(&QSpinBox::valueChanged), this,
            [data](int value) { data->randomSamplingLimit = value; });
    connect(mWidget->option(), &QCheckBox::toggled, this, [data](bool checked) { data->forceVerticalAxis = checked; });
}

void ICPWizardParamsPage::initializePage()
{
    // A copy is taken because the setValue() calls below fire the lambdas, which write to the
    // record while it is being loaded. A value outside a spin box's range is clamped, and the
    // clamped value can reach the record this way.
    const ICPWizardSharedData data = *mWizard->sharedData();
    mWidget->iterations()->setValue(data.iterations);
    mWidget->relativeError()->setValue(data.relativeError);
    mWidget->absoluteError()->setValue(data.absoluteError);
    mWidget->distance()->setValue(data.distance);
    mWidget->samplingLimit()->setValue(data.randomSamplingLimit);
    mWidget->distance()->setSuffix(QString(" %1").arg(mWizard->document().unitOfMeasurement()));
    mWidget->distanceRemoval()->click();
}

bool ICPWizardParamsPage::validatePage()
{
    // The widget's chosen distance replaces what the spin box last wrote to the record. The page
    // never refuses to continue.
    mWizard->sharedData()->distance = mWidget->chosenDistance();
    return true;
}
