/*
 * Decides which page follows the current one from nothing but its arguments. It first works out
 * where each stretch of the wizard leads, building the early targets backwards so that skipped
 * pages fall through to the next one wanted, then matches the current id against the pages. The
 * dense, mesh and texture phases form a chain: a phase that is switched off leads straight to the
 * run page, so with computeDense false the mesh and texture pages are never reached, whatever
 * their options say.
 */
#include "Interface/Wizards/ProjectWizardRoute.h"

namespace ProjectWizardRoute {

int pageForSettingsMode(int mode, int presets, int settings, int custom)
{
    switch (mode) {
    case 0:
        return presets;
    case 1:
        return settings;
    case 2:
        return custom;
    default:
        return -1;
    }
}

int next(const ProjectWizardPageIds& ids, const ProjectWizardOptions& options, int current, int settingsMode,
         int baseNext)
{
    // Must come before the comparisons below: pages the wizard does not hold also have the id -1,
    // so a current of -1 would match the first absent page.
    if (current < 0)
        return baseNext;
    const bool importConstraints = options.importPointConstraints || options.importCameraConstraints;
    const int afterConstraints = options.knownCameraParameters ? ids.cameraParametersChoice : ids.calibration;
    const int afterMasks = importConstraints ? ids.constraints : afterConstraints;
    // A settings mode outside 0 to 2 makes this -1, which ends the route after the calibration or
    // camera parameter pages.
    const int orientation = pageForSettingsMode(settingsMode, ids.orientationPresets, ids.orientationSettings,
                                                ids.orientationCustomSettings);
    const int dense = options.computeDense ? pageForSettingsMode(settingsMode, ids.densePresets, ids.denseSettings,
                                                                 ids.denseCustomSettings)
                                           : ids.run;
    const int mesh = options.computeMesh ? pageForSettingsMode(settingsMode, ids.meshPresets, ids.meshSettings,
                                                               ids.meshCustomSettings)
                                         : ids.run;
    // The texture phase has no presets page: modes 0 and 1 both give its
    // settings page.
    const int texture = options.computeTexture ? pageForSettingsMode(settingsMode, ids.textureSettings,
                                                                     ids.textureSettings, ids.textureCustomSettings)
                                               : ids.run;

    if (current == ids.welcome)
        return ids.photos;
    if (current == ids.photos)
        return options.maskCameras ? ids.masks : afterMasks;
    if (current == ids.masks)
        return afterMasks;
    if (current == ids.constraints)
        return afterConstraints;
    if (current == ids.cameraParametersChoice)
        return options.importParametersFromText ? ids.externalParameters : ids.cameraParameters;
    if (current == ids.calibration || current == ids.cameraParameters || current == ids.externalParameters)
        return orientation;
    if (current == ids.orientationPresets || current == ids.orientationSettings ||
        current == ids.orientationCustomSettings)
        return dense;
    if (current == ids.densePresets || current == ids.denseSettings || current == ids.denseCustomSettings)
        return mesh;
    if (current == ids.meshPresets || current == ids.meshSettings || current == ids.meshCustomSettings)
        return texture;
    if (current == ids.textureSettings || current == ids.textureCustomSettings)
        return ids.run;
    // Only the orientation decides here: a run whose dense cloud or mesh failed still goes to the
    // results page.
    if (current == ids.run)
        return options.orientationSucceeded ? ids.results : ids.error;
    return baseNext;
}

} // namespace ProjectWizardRoute
