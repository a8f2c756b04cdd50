/*
 * Assembles the new-project wizard and decides its moves. The constructor adds the pages and keeps
 * the ids QWizard hands out; nextId passes these ids to the route together with the current
 * options and the settings mode. The options come from the setup state the class inherits, which
 * several pages receive as a reference to the wizard itself. When the camera parameters are known,
 * the open project is given up on the step into the run, and the settings are committed when the
 * wizard is accepted.
 */
#include "Interface/Wizards/ProjectWizard.h"

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/MeshWizardSettingsPage.h"
#include "Interface/ProjectSetup/ProjectCameraParametersPage.h"
#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"
#include "Interface/ProjectSetup/ProjectWizardCalibrationPageLite.h"
#include "Interface/ProjectSetup/ProjectWizardCameraParametersChoice.h"
#include "Interface/ProjectSetup/ProjectWizardCustomSettingsPage.h"
#include "Interface/Wizards/ProjectWizardErrorPage.h"
#include "Interface/ProjectSetup/ProjectWizardImportConstraintsPage.h"
#include "Interface/ProjectSetup/ProjectWizardImportExternals.h"
#include "Interface/ProjectSetup/ProjectWizardMaskPage.h"
#include "Interface/ProjectSetup/ProjectWizardPresetsPage.h"
#include "Interface/Wizards/ProjectWizardResultsPage.h"
#include "Interface/Wizards/ProjectWizardRunPage.h"
#include "Interface/ProjectSetup/ProjectWizardSettingsPage.h"
#include "Interface/Wizards/ProjectWizardWelcomePage.h"
#include "Interface/Wizards/StereoWizardSettingsPage.h"
#include "Interface/Wizards/TexturedMeshWizardSettingsPage.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

ProjectWizard::ProjectWizard(const InterfaceServices& services, bool knownCameraParameters, const QStringList& photos)
    : QWizard(services.window()), ProjectSetupState(services, knownCameraParameters, photos)
{
    // Both base classes are complete at this point, so the pages created below can already be
    // given the wizard as their setup state.
    setObjectName("ProjectWizard");
    setWindowTitle(tr("Project Wizard"));

    // The pages in their order; the ones of later work join here as they
    // are built (photos, constraints, masks, calibration, camera
    // parameters, the phases' settings).
    if (!knownCameraParameters)
        mIds.welcome = addPage(new ProjectWizardWelcomePage(this));
    // addPage gives each page an id above all earlier ones, and QWizard starts at the lowest. The
    // wizard therefore opens on the welcome page, or on this one when the camera parameters are
    // known and the welcome id stays -1.
    mIds.photos = addPage(new ProjectWizardAddPhotosPage(photos, *this, this));
    mIds.calibration = addPage(new ProjectWizardCalibrationPageLite(*this, this));
    mIds.masks = addPage(new ProjectWizardMaskPage(*this, this));
    mIds.constraints = addPage(new ProjectWizardImportConstraintsPage(this));
    mIds.cameraParametersChoice = addPage(new ProjectWizardCameraParametersChoice(this));
    mIds.cameraParameters = addPage(new ProjectCameraParametersPage(this));
    mIds.externalParameters = addPage(new ProjectWizardImportExternals(this));
    mIds.orientationPresets = addPage(new ProjectWizardPresetsPage(tr("Camera orientation"), "Miravel", this, this->services()));
    mIds.orientationSettings = addPage(new ProjectWizardSettingsPage(*this, this));
    mIds.orientationCustomSettings = addPage(new ProjectWizardCustomSettingsPage("Miravel", false, this));
    mIds.densePresets = addPage(new ProjectWizardPresetsPage(tr("Dense Point Cloud creation"), "Stereo", this, this->services()));
    mIds.denseCustomSettings = addPage(new ProjectWizardCustomSettingsPage("Stereo", false, this));
    mIds.meshPresets = addPage(new ProjectWizardPresetsPage(tr("Surface reconstruction"), "Surface", this, this->services()));
    mIds.meshCustomSettings = addPage(new ProjectWizardCustomSettingsPage("Surface", false, this));
    mIds.textureCustomSettings = addPage(new ProjectWizardCustomSettingsPage("Texture", true, this));
    // The phases' advanced settings pages, each after its phase's presets
    // page and before its custom settings page.
    mIds.denseSettings = addPage(new StereoWizardSettingsPage(this, this->services()));
    mIds.meshSettings = addPage(new MeshWizardSettingsPage(this, this->services()));
    mIds.textureSettings = addPage(new TexturedMeshWizardSettingsPage(this, this->services()));

    // The run and its two ends.
    mIds.run = addPage(new ProjectWizardRunPage(this));
    mIds.results = addPage(new ProjectWizardResultsPage(this));
    mIds.error = addPage(new ProjectWizardErrorPage(this));

    setWizardStyle(QWizard::ClassicStyle);
    // The error page sets this option anew when it is entered, so Back can still be offered there
    // after an abort.
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    setTitleFormat(Qt::AutoText);
    setSubTitleFormat(Qt::AutoText);
    setMinimumSize(800, 700);
}

ProjectWizard::~ProjectWizard() = default;

void ProjectWizard::done(int result)
{
    // The commit comes before QWizard::done, which closes the dialog and emits its signals, so
    // code that reacts to them finds the settings already committed.
    if (result == QDialog::Accepted)
        commitSettings();
    QWizard::done(result);
}

bool ProjectWizard::validateCurrentPage()
{
    // The current page's own check goes first: if it refuses the step, the user is not asked about
    // unsaved changes.
    if (!QWizard::validateCurrentPage())
        return false;
    // Asking nextId covers whichever settings page happens to lead into the run. A false result
    // from the question keeps the wizard on the current page with the project untouched.
    if (knownCameraParameters() && nextId() == mIds.run)
        return replaceOpenProject();
    return true;
}

bool ProjectWizard::replaceOpenProject()
{
    // Someone who goes back from the run page and forward again passes here a second time; the
    // flag prevents a second question and a second clearing.
    if (mProjectReplaced)
        return true;
    if (!services().askToSaveChanges())
        return false;
    clearProject();
    // Set only after the user has agreed, so a cancelled question is asked again on the next
    // attempt to enter the run.
    mProjectReplaced = true;
    return true;
}

void ProjectWizard::clearProject()
{
    // A new project measures in its own system's unit, not the closed one's.
    cleanupForNewProject(workspaceDocument());
}

ProjectWizardOptions ProjectWizard::options() const
{
    // The values are collected anew at each call, so an answer changed after going back takes
    // effect at the next transition.
    ProjectWizardOptions o;
    o.maskCameras = maskCameras();
    o.importPointConstraints = importPointConstraints();
    o.importCameraConstraints = importCameraConstraints();
    o.knownCameraParameters = knownCameraParameters();
    o.importParametersFromText = importParametersFromText();
    o.computeDense = computeDense();
    o.computeMesh = computeMesh();
    o.computeTexture = computeTexture();
    o.orientationSucceeded = orientationSucceeded();
    return o;
}

// QWizard also calls this when it updates its buttons, not only when it moves, so it must stay
// free of side effects.
int ProjectWizard::nextId() const
{
    // Read afresh at every transition.
    const VeskCore::Settings* settings = applicationSettings();
    const int mode = settings ? settings->getInt("Presets", "SettingsMode") : 0;
    // The base class asks the current page for its own successor, by default the next higher id,
    // so the order of the addPage calls matters for that answer.
    return ProjectWizardRoute::next(mIds, options(), currentId(), mode, QWizard::nextId());
}
