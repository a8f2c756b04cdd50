/*
 * Holds the state shared by the wizard's pages and ties the lifetime of the temporary constraint
 * files to it. Pages find it through of(), and the three phase setters copy a page's settings into
 * stores created with the object.
 */
#include "Interface/ProjectSetup/ProjectSetupState.h"

#include <QFile>
#include <QWizard>

#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

ProjectSetupState::ProjectSetupState(const InterfaceServices& services, bool knownCameraParameters,
                                     const QStringList& photos)
    : mServices(services), mPhotos(photos), mMiravelSettings(std::make_unique<SettingsQt>(false, false)),
      mStereoSettings(std::make_unique<SettingsQt>(false, false)),
      mMeshSettings(std::make_unique<SettingsQt>(false, false)), mKnownCameraParameters(knownCameraParameters)
{
}

ProjectSetupState::~ProjectSetupState()
{
    // setFromExistingProject() is what turns the removal on; handing over the file names alone
    // leaves the files in place.
    if (!mFromExistingProject)
        return;
    if (!QFile::remove(mConstraintFile2d))
        VeskCore::logLine("Could not remove temporary 2D constraint path.");
    if (!QFile::remove(mConstraintFile3d))
        VeskCore::logLine("Could not remove temporary 3D constraint path.");
}

// A cross-cast: QWizard is no base of this class, so it succeeds only for an object deriving from
// both. A null wizard gives null.
ProjectSetupState* ProjectSetupState::of(QWizard* wizard) { return dynamic_cast<ProjectSetupState*>(wizard); }

WorkspaceDocument& ProjectSetupState::workspaceDocument() const { return mServices.workspaceDocument(); }

VeskCore::Settings* ProjectSetupState::applicationSettings() const { return mServices.settings(); }

SettingsQt* ProjectSetupState::applicationStore() const { return mServices.settingsStore(); }

// Assigns into the existing store, so references from miravelSettings() stay valid; the next two
// setters do the same.
void ProjectSetupState::setMiravelSettings(const SettingsQt& settings) { *mMiravelSettings = settings; }

void ProjectSetupState::setStereoSettings(const SettingsQt& settings) { *mStereoSettings = settings; }

void ProjectSetupState::setMeshSettings(const SettingsQt& settings) { *mMeshSettings = settings; }
