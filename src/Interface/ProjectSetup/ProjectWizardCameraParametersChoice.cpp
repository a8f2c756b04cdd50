/*
 * Shows two radio buttons, three axis boxes and an import check box, and passes their changes
 * straight to the ProjectSetupState of the wizard that holds the page. A signal reaches its slot,
 * which looks the owner up anew and stores the new value; without an owner the slot does nothing.
 * Building the page therefore writes no state. The stored format and axes are what
 * ProjectWizardImportExternals uses to read its pose lines.
 */
#include "Interface/ProjectSetup/ProjectWizardCameraParametersChoice.h"

#include <QWizard>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Interface/ProjectSetup/ProjectSetupState.h"

ProjectWizardCameraParametersChoice::ProjectWizardCameraParametersChoice(QWidget* parent) : StyledWizardPage(parent)
{
    setObjectName("ProjectWizardCameraParametersChoice");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please select the input mode"), this));
    mMatrix = new QRadioButton(tr("Position and Rotation Matrix"), this);
    mMatrix->setObjectName("PositionAndRotationMatrix");
    mAngles = new QRadioButton(tr("Position and Euler Angles"), this);
    mAngles->setObjectName("PositionAndEulerAngles");
    layout->addWidget(mMatrix);
    layout->addWidget(mAngles);

    auto* grid = new QGridLayout;
    const QString labels[3] = {tr("First Rotation Axis:"), tr("Second Rotation Axis:"), tr("Third Rotation Axis:")};
    for (int i = 0; i < 3; ++i) {
        mAxes[i] = new QComboBox(this);
        mAxes[i]->setObjectName(QString("RotationAxis%1").arg(i + 1));
        mAxes[i]->addItems({"X", "Y", "Z"});
        // Box i starts on item i, so the starting order is X, Y, Z. This runs before the boxes are
        // connected, so no slot sees it.
        mAxes[i]->setCurrentIndex(i);
        grid->addWidget(new QLabel(labels[i], this), i, 0);
        grid->addWidget(mAxes[i], i, 1);
    }
    layout->addLayout(grid);
    mImport = new QCheckBox(tr("Import from text file"), this);
    mImport->setObjectName("ImportFromTextFile");
    layout->addWidget(mImport);

    connect(mMatrix, &QRadioButton::toggled, this, &ProjectWizardCameraParametersChoice::choiceTRMAtrix);
    connect(mAngles, &QRadioButton::toggled, this, &ProjectWizardCameraParametersChoice::choiceOmegaPhiKappa);
    connect(mAxes[0], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProjectWizardCameraParametersChoice::updateAngleA1);
    connect(mAxes[1], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProjectWizardCameraParametersChoice::updateAngleA2);
    connect(mAxes[2], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProjectWizardCameraParametersChoice::updateAngleA3);
    connect(mImport, &QCheckBox::stateChanged, this, &ProjectWizardCameraParametersChoice::updateImportFromTxt);
    // Not in a wizard yet: the wizard keeps its defaults, which these match.
    mAngles->setChecked(true);
}

namespace {

ProjectSetupState* choiceOwner(QWizard* wizard) { return ProjectSetupState::of(wizard); }

} // namespace

// Either radio slot acts on any toggle: a click toggles the other button off
// first, so the checked button's slot runs last and the state follows it.
void ProjectWizardCameraParametersChoice::choiceTRMAtrix()
{
    ProjectSetupState* owner = choiceOwner(wizard());
    if (!owner)
        return;
    // The axes matter only for angles, so the boxes are greyed while a matrix is chosen. Their
    // indices stay and apply again when angles return.
    for (QComboBox* box : mAxes)
        box->setEnabled(false);
    owner->setRotationFormat(0);
}

void ProjectWizardCameraParametersChoice::choiceOmegaPhiKappa()
{
    ProjectSetupState* owner = choiceOwner(wizard());
    if (!owner)
        return;
    for (QComboBox* box : mAxes)
        box->setEnabled(true);
    owner->setRotationFormat(1);
}

// The item index is stored as it is: 0 for X, 1 for Y, 2 for Z. The boxes are independent, so an
// order such as Z, X, Z can be chosen and arrives as 2, 0, 2.
void ProjectWizardCameraParametersChoice::updateAngleA1(int index)
{
    if (ProjectSetupState* owner = choiceOwner(wizard()))
        owner->setAngleAxis1(index);
}

void ProjectWizardCameraParametersChoice::updateAngleA2(int index)
{
    if (ProjectSetupState* owner = choiceOwner(wizard()))
        owner->setAngleAxis2(index);
}

void ProjectWizardCameraParametersChoice::updateAngleA3(int index)
{
    if (ProjectSetupState* owner = choiceOwner(wizard()))
        owner->setAngleAxis3(index);
}

void ProjectWizardCameraParametersChoice::updateImportFromTxt()
{
    // Read from the box and not from the signal's argument: stateChanged carries a Qt::CheckState,
    // whose checked value is 2.
    if (ProjectSetupState* owner = choiceOwner(wizard()))
        owner->setImportParametersFromText(mImport->isChecked());
}
