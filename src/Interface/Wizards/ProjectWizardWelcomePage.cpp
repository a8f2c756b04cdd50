#include "Interface/Wizards/ProjectWizardWelcomePage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

const char* const welcomeCastError = "Dynamic cast error in ProjectWizardWelcomePage";

QCheckBox* makeWelcomeBox(QWidget* parent, const QString& text, const char* name)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

ProjectWizardWelcomePage::ProjectWizardWelcomePage(ProjectWizard* wizard) : StyledWizardPage(wizard), mOwner(wizard)
{
    setObjectName("ProjectWizardWelcomePage");
    setStyledTitle(tr("New Project Wizard"));
    setStyledSubTitle(tr("Automatic Structure and Motion Extraction"));

    auto* introduction = new QLabel(
        tr("         <html>         <p>This wizard will guide you through the process of creating a new "
           "Project.< / p>         <ul>         <li><p>The current project will be unloaded.< / p>< / li>      "
           "   <li><p>Avoid blurred pictures and cover all the area of the subject of the scene you want to "
           "reconstruct.< / p>< / li>         <li><p>Cameras not correctly reconstructed will be automatically "
           "removed from workspace.< / p>< / li>         <li><p>You can select to automatically compute the "
           "dense point cloud and the surface at the end of the processing.< / p> < / li >         </ul>      "
           "   </html>         "),
        this);
    introduction->setObjectName("Introduction");
    introduction->setWordWrap(true);
    mMaskImages = makeWelcomeBox(this, tr("Mask images"), "MaskImages");
    mIgnoreMasking = makeWelcomeBox(this, tr("Ignore masking during Structure from Motion"), "IgnoreMasking");
    mIgnoreMasking->setEnabled(false);
    mOnlineCalibration = makeWelcomeBox(this, tr("Check online for precomputed camera calibration"),
                                        "CheckOnlineCalibration");
    mOnlineCalibration->setChecked(true);
    mComputeDense = makeWelcomeBox(this, tr("Compute Dense Point Cloud after cameras orientation"), "ComputeDense");
    mComputeMesh = makeWelcomeBox(this, tr("Compute Surface after Dense Point Cloud extraction"), "ComputeMesh");
    mComputeMesh->setEnabled(false);
    mComputeTexture = makeWelcomeBox(this, tr("Compute Texture after Surface extraction"), "ComputeTexture");
    mComputeTexture->setEnabled(false);
    mImportControlPoints = makeWelcomeBox(this, tr("Import control points constraints"), "ImportControlPoints");
    mImportCameraPositions = makeWelcomeBox(this, tr("Import camera position constraints"), "ImportCameraPositions");

    auto* options = new QGroupBox(QStringLiteral("Additional Options"), this);
    options->setAlignment(Qt::AlignHCenter);
    options->setContentsMargins(10, 10, 10, 10);
    auto* optionsGrid = new QGridLayout(options);
    optionsGrid->setVerticalSpacing(20);
    optionsGrid->setHorizontalSpacing(40);
    optionsGrid->setContentsMargins(10, 20, 10, 20);
    optionsGrid->addWidget(mComputeDense, 0, 0);
    optionsGrid->addWidget(mComputeMesh, 1, 0);
    optionsGrid->addWidget(mComputeTexture, 2, 0);
    optionsGrid->addWidget(mMaskImages, 0, 1);
    optionsGrid->addWidget(mIgnoreMasking, 1, 1);
    optionsGrid->addWidget(mOnlineCalibration, 2, 1);

    auto* imports = new QGroupBox(QStringLiteral("Imports"), this);
    imports->setAlignment(Qt::AlignHCenter);
    imports->setContentsMargins(10, 10, 10, 10);
    auto* importsRow = new QHBoxLayout(imports);
    importsRow->setContentsMargins(10, 20, 10, 20);
    importsRow->addWidget(mImportControlPoints, 2);
    importsRow->addWidget(mImportCameraPositions, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(introduction);
    layout->addStretch();
    layout->addWidget(imports);
    layout->addWidget(options);

    connect(mMaskImages, &QCheckBox::toggled, this, &ProjectWizardWelcomePage::onMaskCamerasCheckbox);
    connect(mIgnoreMasking, &QCheckBox::toggled, this, &ProjectWizardWelcomePage::onIgnoreMaskingDuringSFMCheckbox);
    connect(mOnlineCalibration, &QCheckBox::toggled, this,
            &ProjectWizardWelcomePage::onCheckForOnlineCameraCalibrationCheckbox);
    connect(mComputeDense, &QCheckBox::toggled, this, &ProjectWizardWelcomePage::onComputeStereoCheckbox);
    connect(mComputeMesh, &QCheckBox::toggled, this, &ProjectWizardWelcomePage::onComputeMeshCheckbox);
    connect(mComputeTexture, &QCheckBox::toggled, this, &ProjectWizardWelcomePage::onComputeTextureCheckbox);
    connect(mImportControlPoints, &QCheckBox::toggled, this,
            &ProjectWizardWelcomePage::onImportControlPointsConstraintsCheckbox);
    connect(mImportCameraPositions, &QCheckBox::toggled, this,
            &ProjectWizardWelcomePage::onImportCameraConstraintsCheckbox);

    if (VeskCore::Settings* settings = wizard ? wizard->applicationSettings() : nullptr)
        settings->setValue("Miravel", "UseMasking", true);
}

ProjectWizard* ProjectWizardWelcomePage::projectWizard(const char* message) const
{
    auto* owner = dynamic_cast<ProjectWizard*>(wizard());
    VESK_ASSERT(owner, "%s", message);
    return owner;
}

void ProjectWizardWelcomePage::onMaskCamerasCheckbox(bool checked)
{
    if (ProjectWizard* owner = projectWizard(welcomeCastError))
        owner->setMaskCameras(checked);
    mIgnoreMasking->setEnabled(checked);
}

void ProjectWizardWelcomePage::onIgnoreMaskingDuringSFMCheckbox(bool checked)
{
    if (VeskCore::Settings* settings = mOwner ? mOwner->applicationSettings() : nullptr)
        settings->setValue("Miravel", "UseMasking", !checked);
}

void ProjectWizardWelcomePage::onCheckForOnlineCameraCalibrationCheckbox(bool checked)
{
    if (ProjectWizard* owner = projectWizard(welcomeCastError))
        owner->setCheckOnlineCalibration(checked);
}

void ProjectWizardWelcomePage::onComputeStereoCheckbox(bool checked)
{
    mComputeMesh->setEnabled(checked);
    if (!checked)
        mComputeMesh->setChecked(false);
    if (ProjectWizard* owner = projectWizard(welcomeCastError))
        owner->setComputeDense(checked);
}

void ProjectWizardWelcomePage::onComputeMeshCheckbox(bool checked)
{
    mComputeTexture->setEnabled(checked);
    if (!checked)
        mComputeTexture->setChecked(false);
    if (ProjectWizard* owner = projectWizard(welcomeCastError))
        owner->setComputeMesh(checked);
}

void ProjectWizardWelcomePage::onComputeTextureCheckbox(bool checked)
{
    if (ProjectWizard* owner = projectWizard(welcomeCastError))
        owner->setComputeTexture(checked);
}

void ProjectWizardWelcomePage::onImportControlPointsConstraintsCheckbox(bool checked)
{
    if (ProjectWizard* owner = projectWizard(welcomeCastError))
        owner->setImportPointConstraints(checked);
    if (checked)
        mImportCameraPositions->setChecked(false);
}

void ProjectWizardWelcomePage::onImportCameraConstraintsCheckbox(bool checked)
{
    if (ProjectWizard* owner = projectWizard(welcomeCastError))
        owner->setImportCameraConstraints(checked);
    if (checked)
        mImportControlPoints->setChecked(false);
}

void ProjectWizardWelcomePage::initializePage()
{
    ProjectWizard* owner = projectWizard("Dynamic cast failed");
    if (owner && owner->fromExistingProject())
        mImportControlPoints->setChecked(true);
}

bool ProjectWizardWelcomePage::validatePage()
{
    ProjectWizard* owner = projectWizard("Dynamic cast failed");
    if (!owner)
        return false;
    if (!owner->services().askToSaveChanges())
        return false;
    owner->clearProject();
    return true;
}
