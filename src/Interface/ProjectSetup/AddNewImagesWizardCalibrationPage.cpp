/*
 * Gives every new photo a calibration, preferring the one the project already uses for the same
 * camera description. initializePage works in two passes over one map, groups(), from description
 * to calibration name. The project's cameras fill it first; the new photos then look themselves up
 * and add an entry made from their own data only where none fits. Calibrations made in the second
 * pass are named in one warning at the end.
 */
#include "Interface/ProjectSetup/AddNewImagesWizardCalibrationPage.h"

#include <QLabel>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// The description of a camera's photo and what makeCameraCalibration needs.
struct AddedPhotoDescription {
    QString text, maker, model, lens;
    float focalPixels = 0.0f, pixelsPerMillimetre = 0.0f;
    unsigned width = 0, height = 0, exifWidth = 0, exifHeight = 0, exifMaxDimension = 0;

    // describeCameraModel returns the text and fills the other fields through the pointers.
    // makeCalibration passes those same values back, so it has to be given the camera this object
    // was built from.
    explicit AddedPhotoDescription(DozuViD::Camera* camera)
    {
        text = describeCameraModel(camera, &maker, &model, &lens, &focalPixels, &pixelsPerMillimetre, &width,
                                   &height, &exifWidth, &exifHeight, &exifMaxDimension);
    }
    VeskCore::Pointer0<DozuViD::CameraCalibration> makeCalibration(DozuViD::Camera* camera)
    {
        return makeCameraCalibration(camera, maker, model, lens, &focalPixels, &pixelsPerMillimetre, &width, &height,
                                     &exifWidth, &exifHeight, &exifMaxDimension);
    }
};

// Changes the calibration it is given, so callers pass a copy or a newly made one, not a
// calibration that a project camera still uses.
void holdCalibrationFixed(DozuViD::CameraCalibration& calibration)
{
    calibration.setAutocalibrated(false);
    calibration.setAdjustInternalParameters(false);
    calibration.setUsePrecalibration(false);
    calibration.setAdjustRadialDistortion(false);
    calibration.setAdjustTangentialDistortion(false);
}

} // namespace

AddNewImagesWizardCalibrationPage::AddNewImagesWizardCalibrationPage(AddNewImagesWizard* wizard)
    : CalibrationPage(wizard->services(), true, true, wizard)
{
    setObjectName("AddNewImagesWizardCalibrationPage");
    setStyledTitle(tr("Camera Calibration Page"));
    setStyledSubTitle(tr("Assign camera calibration parameters to loaded pictures."));
    explanation()->setText(tr("Internal camera parameters will be automatically extracted from workspace cameras."));
}

AddNewImagesWizard* AddNewImagesWizardCalibrationPage::addWizard() const
{
    auto* owner = dynamic_cast<AddNewImagesWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

void AddNewImagesWizardCalibrationPage::initializePage()
{
    AddNewImagesWizard* owner = addWizard();
    if (!owner)
        return;
    const std::vector<CameraPtr> photos = owner->cameras();
    // The table gets its rows before the second pass fills them by index, one row per photo in the
    // wizard's order.
    resetTable(static_cast<int>(photos.size()));

    // The project's calibrations, one per description. A camera without a
    // calibration has nothing to hand on.
    for (const WorkspaceCameraPtr& element : services().workspaceDocument().getCameras(false)) {
        const CameraPtr camera = element->getCamera();
        if (!camera || !camera->getCalibration())
            continue;
        const AddedPhotoDescription description(camera.get());
        // The first camera of a description decides: if three project cameras share one
        // description, only the first one's calibration is copied and the other two are passed
        // over.
        if (groups().contains(description.text))
            continue;
        const QString name = calibrationsManager().uniqueCalibrationName(description.text);
        // A separate object, because the flags are switched off next and the project's own
        // calibration has to keep its values.
        CalibrationPtr copy(new DozuViD::CameraCalibration(*camera->getCalibration()));
        holdCalibrationFixed(*copy);
        calibrationsManager().addCalibration(name, copy);
        // The map records the name the manager gave, not the description, since the rows below are
        // filled by calibration name.
        groups()[description.text] = name;
    }

    QStringList missing;
    int row = 0;
    for (const CameraPtr& camera : photos) {
        AddedPhotoDescription description(camera.get());
        setRow(row, camera, description.text);
        // The map grows during this pass too. With a project that knows only A and new photos A,
        // B, B, row 0 takes the project's copy, row 1 makes a calibration for B, and row 2 finds
        // it, so B is listed once in the warning.
        if (!groups().contains(description.text)) {
            const QString name = calibrationsManager().uniqueCalibrationName(" (" + description.text + ")");
            CalibrationPtr calibration = description.makeCalibration(camera.get());
            holdCalibrationFixed(*calibration);
            calibrationsManager().addCalibration(name, calibration);
            groups()[description.text] = name;
            missing << name;
        }
        // Either way the description is in the map by now, so the lookup finds a name instead of
        // inserting an empty one.
        showCalibrationInRow(groups()[description.text], row);
        applyCalibrationToRow(groups()[description.text], row);
        ++row;
    }

    if (!missing.isEmpty()) {
        QString text = tr("Some calibration are not present in the original workspace. You should review and set "
                          "the following calibration manually:\n");
        for (const QString& name : missing)
            text += name + "\n";
        services().showWarningMessageBox(text);
    }
}
