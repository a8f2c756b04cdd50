/*
 * Builds the project wizard's pages, holds the choices behind its route and picks the page that
 * comes next. The constructor records each page's id in mIds. When a next page is needed, nextId()
 * hands those ids, a snapshot of the choices and the settings mode to ProjectWizardRoute, which
 * decides. The wizard also owns three settings stores, for Miravel, stereo and mesh, which the
 * setters fill by copy.
 */
#include "Interface/ProjectWizard.h"

#include <QFile>

#include "Interface/MainWindow.h"
#include "Interface/ProjectCameraParametersPage.h"
#include "Interface/ProjectWizardCameraParametersChoice.h"
#include "Interface/ProjectWizardImportConstraintsPage.h"
#include "Interface/ProjectWizardImportExternals.h"
#include "Interface/ProjectWizardWelcomePage.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

ProjectWizard::ProjectWizard(MainWindow* parent, bool knownCameraParameters, const QStringList& photos)
    : QWizard(parent), mWindow(parent), mPhotos(photos), mMiravelSettings(std::make_unique<SettingsQt>(false, false)),
      mStereoSettings(std::make_unique<SettingsQt>(false, false)),
      mMeshSettings(std::make_unique<SettingsQt>(false, false)), mKnownCameraParameters(knownCameraParameters)
{
    setWindowTitle(tr("Project Wizard"));

    // The pages in their order; the ones of later work join here as they
    // are built (photos, constraints, masks, calibration, camera
    // parameters, the phases' settings, run, results and error).
    if (!knownCameraParameters)
        mIds.welcome = addPage(new ProjectWizardWelcomePage(this));
    // addPage() returns one more than the highest id so far, starting at 0, so the ids depend on
    // the branch above: this page gets 1 after a welcome page and 0 without one, and the externals
    // page gets 4 or 3. Refer to pages through mIds, not by number.
    mIds.constraints = addPage(new ProjectWizardImportConstraintsPage(this));
    mIds.cameraParametersChoice = addPage(new ProjectWizardCameraParametersChoice(this));
    mIds.cameraParameters = addPage(new ProjectCameraParametersPage(this));
    mIds.externalParameters = addPage(new ProjectWizardImportExternals(this));

    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    setTitleFormat(Qt::AutoText);
    setSubTitleFormat(Qt::AutoText);
    setMinimumSize(800, 700);
}

ProjectWizard::~ProjectWizard()
{
    // The two constraint files are deleted only when mFromExistingProject is set. A failed removal
    // is logged and does not stop the other one.
    if (!mFromExistingProject)
        return;
    if (!QFile::remove(mConstraintFile2d))
        VeskCore::logLine("Could not remove temporary 2D constraint path.");
    if (!QFile::remove(mConstraintFile3d))
        VeskCore::logLine("Could not remove temporary 3D constraint path.");
}

WorkspaceDocument& ProjectWizard::workspaceDocument() const { return mWindow->workspaceDocument(); }

VeskCore::Settings* ProjectWizard::applicationSettings() const { return mWindow->context().settings(); }

ProjectWizardOptions ProjectWizard::options() const
{
    ProjectWizardOptions o;
    o.maskCameras = mMaskCameras;
    o.importPointConstraints = mImportPointConstraints;
    o.importCameraConstraints = mImportCameraConstraints;
    o.knownCameraParameters = mKnownCameraParameters;
    o.importParametersFromText = mImportParametersFromText;
    o.computeDense = mComputeDense;
    o.computeMesh = mComputeMesh;
    o.computeTexture = mComputeTexture;
    o.orientationSucceeded = mOrientationSucceeded;
    return o;
}

int ProjectWizard::nextId() const
{
    // Read afresh at every transition.
    const VeskCore::Settings* settings = applicationSettings();
    // The settings pointer may be null; the mode is then 0, the same value as an explicit mode 0.
    const int mode = settings ? settings->getInt("Presets", "SettingsMode") : 0;
    return ProjectWizardRoute::next(mIds, options(), currentId(), mode, QWizard::nextId());
}

// The assignment copies into the wizard's own store, so the caller keeps its object and the store
// stays at the same address.
void ProjectWizard::setMiravelSettings(const SettingsQt& settings) { *mMiravelSettings = settings; }

void ProjectWizard::setStereoSettings(const SettingsQt& settings) { *mStereoSettings = settings; }

void ProjectWizard::setMeshSettings(const SettingsQt& settings) { *mMeshSettings = settings; }
