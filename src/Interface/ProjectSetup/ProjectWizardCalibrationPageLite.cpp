/*
 * Gives each photo of the wizard a table row and a calibration, making one calibration per
 * distinct camera description. initializePage() does the grouping through groups(), which maps a
 * description to a calibration name, and then starts lookupOnline() if the wizard's option is on.
 * The lookup finishes in a callback that closes the progress display held in mLookupShown, so that
 * display is opened before the request is made.
 */
#include "Interface/ProjectSetup/ProjectWizardCalibrationPageLite.h"

#include <QWizard>

#include <QLabel>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/InstallRegistry.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

ProjectWizardCalibrationPageLite::ProjectWizardCalibrationPageLite(ProjectSetupState& state, QWidget* parent)
    : CalibrationPage(state.services(), false, false, parent), mRegistry(std::make_unique<InstallRegistry>())
{
    setObjectName("ProjectWizardCalibrationPageLite");
    setStyledTitle(tr("Camera Calibration Page"));
    setStyledSubTitle(tr("Assign camera calibration parameters (if available) to loaded pictures."));
    explanation()->setText(
        tr("Internal camera parameters will be automatically extracted (or downloaded if told to do so)."));
}

// A lookup still waiting closes its display with the page.
ProjectWizardCalibrationPageLite::~ProjectWizardCalibrationPageLite() = default;

void ProjectWizardCalibrationPageLite::setInstallRegistry(std::unique_ptr<InstallRegistry> registry)
{
    // A null registry is ignored, which keeps mRegistry non-null for initializePage(), where it is
    // used without a check.
    if (registry)
        mRegistry = std::move(registry);
}

ProjectSetupState* ProjectWizardCalibrationPageLite::setupState() const
{
    auto* owner = ProjectSetupState::of(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

void ProjectWizardCalibrationPageLite::initializePage()
{
    ProjectSetupState* owner = setupState();
    if (!owner)
        return;
    ApplicationContext& context = services().context();
    VeskCore::Settings* settings = context.settings();
    // The drone software's installation marks its cameras.
    const bool havrex = !mRegistry->value("Havrex", "InstallLocation").isEmpty();
    // Written on each visit, also when false, so a mark left from an earlier installation is
    // cleared.
    if (settings)
        settings->setValue("Presets", "UsingHavrex", havrex);

    const std::list<CameraPtr> photos = owner->cameras();
    resetTable(static_cast<int>(photos.size()));
    int row = 0;
    for (const CameraPtr& camera : photos) {
        QString maker, model, lens;
        float focalPixels = 0.0f, pixelsPerMillimetre = 0.0f;
        unsigned width = 0, height = 0, exifWidth = 0, exifHeight = 0, exifMaxDimension = 0;
        QString description = describeCameraModel(camera.get(), &maker, &model, &lens, &focalPixels,
                                                  &pixelsPerMillimetre, &width, &height, &exifWidth, &exifHeight,
                                                  &exifMaxDimension);
        if (havrex) {
            // The maker decides whether a photo is marked: if the replacement changes nothing,
            // model and description stay as they were. Otherwise model "M" becomes "HX M" and
            // description "D" becomes "HXD". This has to happen before the grouping below, because
            // the changed description is the group's key.
            QString renamed = maker;
            renamed.replace("GoPro", "Havrex", Qt::CaseInsensitive);
            if (renamed != maker) {
                maker = renamed;
                model = "HX " + model;
                description = "HX" + description;
            }
        }
        setRow(row, camera, description);
        // The first photo with a description supplies the data for the group's calibration; later
        // ones reuse it. Two photos described as "D" with a focal length share one calibration,
        // based on the name "Adjusted (D)".
        if (!groups().contains(description)) {
            const QString word = focalPixels > 0.0f ? tr("Adjusted") : tr("Autocalibrated");
            const QString name = calibrationsManager().uniqueCalibrationName(word + " (" + description + ")");
            calibrationsManager().addCalibration(
                name, makeCameraCalibration(camera.get(), maker, model, lens, &focalPixels, &pixelsPerMillimetre,
                                            &width, &height, &exifWidth, &exifHeight, &exifMaxDimension));
            // Stores the name uniqueCalibrationName() returned, which is the one the calibration
            // was added under; the two calls below look it up for every row.
            groups()[description] = name;
        }
        showCalibrationInRow(groups()[description], row);
        applyCalibrationToRow(groups()[description], row);
        ++row;
    }

    if (owner->checkOnlineCalibration()) {
        // emplace() ends a display still open from an earlier visit before it opens the new one.
        mLookupShown.emplace(context.progress(), tr("Online Calibration").toStdString());
        context.progress().resetTicks(0, tr("Checking online calibration data...").toUtf8().constData());
        lookupOnline();
    }
}

void ProjectWizardCalibrationPageLite::lookupOnline()
{
    ApplicationContext& context = services().context();
    // The exchange is set up anew for each lookup, so changed settings take effect without
    // rebuilding the page; without settings a default Exchange is used.
    if (const VeskCore::Settings* settings = context.settings())
        calibrationsManager().setExchange(CalibrationsManager::Exchange::fromSettings(*settings));
    else
        calibrationsManager().setExchange(CalibrationsManager::Exchange());
    // A new lookup drops the one still waiting; the display stays open for
    // the new one.
    mLookupPending = calibrationsManager().lookupOnlineAsync([this, &context](CalibrationsManager::LookupResult result) {
        // Runs when the lookup ends, possibly long after lookupOnline() returned. The captured
        // context refers to the ApplicationContext itself, not to the local name, so it remains
        // usable as long as that object exists. The display is closed before the error box opens,
        // so it does not stay up while the box is shown.
        mLookupPending = false;
        mLookupShown.reset();
        if (result == CalibrationsManager::LookupResult::Error)
            context.prompts().showBox(UserPrompts::Box::Error, CalibrationsManager::lookupErrorMessage());
    });
}

bool ProjectWizardCalibrationPageLite::applyOnlineCalibrations(const QString& xml)
{
    // Works on the calibrations only: the waiting flag and the progress display are left alone,
    // and the manager's result is returned unchanged.
    return calibrationsManager().applyOnlineCalibrations(xml);
}
