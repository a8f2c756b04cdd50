#pragma once
// The new-project wizard's calibration page: the wizard's photos grouped
// by their camera description, one calibration made from the EXIF data per
// group ("Adjusted (...)", or "Autocalibrated (...)" without a focal
// length), and, when the wizard asks for it, the calibration exchange's
// known values applied to those calibrations as its reply comes in. Photos
// of the drone software's cameras (install registry entry [Havrex]
// InstallLocation, Presets/UsingHavrex) get their maker and model marked.
#include <memory>
#include <optional>

#include "Interface/ProjectSetup/CalibrationPage.h"
#include "VeskCore/ProgressScope.h"

class InstallRegistry;
class ProjectSetupState;

class ProjectWizardCalibrationPageLite : public CalibrationPage {
    Q_OBJECT
public:
    ProjectWizardCalibrationPageLite(ProjectSetupState& state, QWidget* parent);
    // A lookup still waiting is dropped and its progress display closed.
    ~ProjectWizardCalibrationPageLite() override;

    // Rebuilds the table from the wizard's photos; starts the lookup when
    // the wizard's option is on.
    void initializePage() override;

    // Where the drone software's installation is recorded (the program's
    // install registry unless replaced).
    void setInstallRegistry(std::unique_ptr<InstallRegistry> registry);

    // Sends the page's calibrations to the exchange of the settings'
    // Network group and returns at once; the reply is applied to the
    // calibrations unchanged since the request, closes the progress display
    // and, when it failed, shows the error box. Nothing sent: the display
    // closes at once.
    void lookupOnline();
    // Applies a reply's "calibrations" XML to the page's calibrations.
    bool applyOnlineCalibrations(const QString& xml);

private:
    ProjectSetupState* setupState() const;

    std::unique_ptr<InstallRegistry> mRegistry;
    // A lookup is waiting for its reply.
    bool mLookupPending = false;
    // The progress display of the page's lookup, open until its reply.
    std::optional<VeskCore::ProgressScope> mLookupShown;
};
