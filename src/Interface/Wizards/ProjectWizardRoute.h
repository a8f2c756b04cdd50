#pragma once
// The page order of the new-project wizard as a plain function of its page
// ids, its options and the settings mode, so that it is checked without a
// window. Ids of pages the wizard does not hold are -1.
struct ProjectWizardPageIds {
    int welcome = -1;
    int photos = -1;
    int constraints = -1;
    int masks = -1;
    int calibration = -1;
    int cameraParametersChoice = -1;
    int cameraParameters = -1;
    int externalParameters = -1;
    int orientationPresets = -1;
    int orientationSettings = -1;
    int orientationCustomSettings = -1;
    int densePresets = -1;
    int denseSettings = -1;
    int denseCustomSettings = -1;
    int meshPresets = -1;
    int meshSettings = -1;
    int meshCustomSettings = -1;
    int textureSettings = -1;
    int textureCustomSettings = -1;
    int run = -1;
    int results = -1;
    int error = -1;
};

struct ProjectWizardOptions {
    bool maskCameras = false;
    bool importPointConstraints = false;
    bool importCameraConstraints = false;
    bool knownCameraParameters = false;
    bool importParametersFromText = false;
    bool computeDense = false;
    bool computeMesh = false;
    bool computeTexture = false;
    bool orientationSucceeded = false;
};

namespace ProjectWizardRoute {

// The page of a phase for the settings mode (Presets/SettingsMode): 0 the
// presets page, 1 the settings page, 2 the custom page, else -1 (no next
// page).
int pageForSettingsMode(int mode, int presets, int settings, int custom);

// The id after the current page; baseNext (QWizard's own next id) for the
// results and error pages and for a current id that is no page.
int next(const ProjectWizardPageIds& ids, const ProjectWizardOptions& options, int current, int settingsMode,
         int baseNext);

} // namespace ProjectWizardRoute
