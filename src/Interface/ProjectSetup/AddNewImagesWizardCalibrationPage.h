#pragma once
// The add-photos wizard's calibration page. It first takes over the
// calibrations of the open project's oriented cameras, one copy per camera
// description, named by the description; new photos of such a description
// share that copy. A description the project lacks gets a calibration from
// the photo's EXIF data, named " (description)", and the user is told to
// review it. Every calibration here is held fixed by the merge (its five
// refinement flags off), and the calibration dialogs hide those flags.
#include "Interface/ProjectSetup/CalibrationPage.h"

class AddNewImagesWizard;

class AddNewImagesWizardCalibrationPage : public CalibrationPage {
    Q_OBJECT
public:
    explicit AddNewImagesWizardCalibrationPage(AddNewImagesWizard* wizard);

    // Rebuilds the calibrations and the table from the project's oriented
    // cameras and the wizard's photos.
    void initializePage() override;

private:
    AddNewImagesWizard* addWizard() const;
};
