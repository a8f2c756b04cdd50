/*
 * Copies the page's entries into a flat record and writes it to the settings, choosing by
 * reference mode which placement entries are stored.
 */
#include "InterfaceCore/Orthophoto/OrthoPhotoPageSettings.h"

#include "InterfaceCore/Orthophoto/OrthoPlacementValues.h"
#include "VeskCore/Settings/Settings.h"

// workspaceSha is not among the entries and stays empty here; it has to be assigned before write
// for the record to name its project.
OrthoPhotoPageSettings::OrthoPhotoPageSettings(const OrthoPlacementValues& entries, double gsd)
    : groundSampleDistance(gsd), outputWidth(entries.outputWidth), outputHeight(entries.outputHeight),
      mode(entries.mode), distance(entries.distance), rotation(entries.rotation), x(entries.x), y(entries.y),
      extent(entries.extent), extentRotation(entries.extentRotation), axis(entries.axis)
{
}

void OrthoPhotoPageSettings::write(VeskCore::Settings& settings) const
{
    const std::string group = "Interface";
    settings.setValue(group, "OrthophotoWizardWorkspaceSha", workspaceSha);
    // The ground sample distance is stored under two keys with the same value; a change to one has
    // to be made to the other.
    settings.setValue(group, "OrthophotoWizard", groundSampleDistance);
    settings.setValue(group, "OrthophotoWizardOutputGPS", groundSampleDistance);
    settings.setValue(group, "OrthophotoWizardOutputWidth", outputWidth);
    settings.setValue(group, "OrthophotoWizardOutputHeight", outputHeight);
    // Go by the branch, not the key names: control-point entries use the "Axis" keys and
    // axis-plane entries the "Points" keys. Keys of a mode not in use are left untouched, so they
    // may hold values from an earlier visit.
    if (mode == OrthoPhotoReferenceMode::ControlPoints) {
        settings.setValue(group, "OrthophotoWizardAxisDistance", distance);
        settings.setValue(group, "OrthophotoWizardAxisRotation", rotation);
        settings.setValue(group, "OrthophotoWizardAxisX", x);
        settings.setValue(group, "OrthophotoWizardAxisY", y);
    } else if (mode == OrthoPhotoReferenceMode::Axis) {
        settings.setValue(group, "OrthophotoWizardPointsU0", extent.u0);
        settings.setValue(group, "OrthophotoWizardPointsV0", extent.v0);
        settings.setValue(group, "OrthophotoWizardPointsU1", extent.u1);
        settings.setValue(group, "OrthophotoWizardPointsV1", extent.v1);
        settings.setValue(group, "OrthophotoWizardPointsRotation", extentRotation);
        settings.setValue(group, "OrthophotoWizardPointsDepth", extent.depth);
        settings.setValue(group, "OrthophotoWizardAxis", static_cast<int>(axis));
    }
    // Stored as the enum's number, so renumbering the modes would change the meaning of existing
    // records.
    settings.setValue(group, "OrthophotoWizardSettingsPage", static_cast<int>(mode));
}
