/*
 * Assembles the three-page wizard that adds photos, and decides beforehand whether the open
 * project can take them. The pages are entered in the order photos, calibration, pick photos, and
 * hand their results on through the wizard's camera list and neighbour rows. projectTakesNewPhotos
 * needs no wizard; besides answering, it may read the feature descriptors into the project's first
 * cloud.
 */
#include "Interface/ProjectSetup/AddNewImagesWizard.h"


#include "Interface/Common/JobRunner.h"
#include "DozuViD/PointCloud.h"
#include "Interface/ProjectSetup/AddNewImagesWizardAddPhotosPage.h"
#include "Interface/ProjectSetup/AddNewImagesWizardCalibrationPage.h"
#include "Interface/ProjectSetup/AddNewImagesWizardPickPhotosPage.h"
#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

AddNewImagesWizard::AddNewImagesWizard(const InterfaceServices& services) : AddNewImagesWizard(QStringList(), services) {}

AddNewImagesWizard::AddNewImagesWizard(const QStringList& photos, const InterfaceServices& services)
    : QWizard(services.window()), mServices(services)
{
    setObjectName("AddNewImagesWizard");
    setWindowTitle(tr("Add Photos"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, false);
    setTitleFormat(Qt::AutoText);
    setSubTitleFormat(Qt::AutoText);
    mPhotosPage = new AddNewImagesWizardAddPhotosPage(photos, this);
    mCalibrationPage = new AddNewImagesWizardCalibrationPage(this);
    mPickPhotosPage = new AddNewImagesWizardPickPhotosPage(this);
    addPage(mPhotosPage);
    addPage(mCalibrationPage);
    addPage(mPickPhotosPage);
    // After the wizard's own handlers of the same signals.
    connect(this, &QWizard::currentIdChanged, mPickPhotosPage, &AddNewImagesWizardPickPhotosPage::hideFinishButton);
    // addPage has already connected the wizard's own completeChanged handler, and Qt runs slots in
    // connection order. This slot therefore hides Finish after the wizard has refreshed its
    // buttons; connected before addPage, it would run too early.
    connect(mPickPhotosPage, &QWizardPage::completeChanged, mPickPhotosPage,
            &AddNewImagesWizardPickPhotosPage::hideFinishButton);
}

AddNewImagesWizard::~AddNewImagesWizard() = default;

bool AddNewImagesWizard::projectTakesNewPhotos(const InterfaceServices& services)
{
    WorkspaceDocument& document = services.workspaceDocument();
    const bool missing = services.warnIfPhotosMissing(true);
    if (missing)
        return false;
    // This test also guards the call to front() below, which needs at least one cloud.
    if (document.pointClouds().isEmpty()) {
        services.showErrorMessageBox(tr("This workspace is unstructured and images cannot be added."));
        return false;
    }
    std::vector<DozuViD::Camera*> cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        if (camera->getCamera() && camera->getCamera()->isOriented())
            cameras.push_back(camera->getCamera().get());
    DozuViD::PointCloud* cloud = document.pointClouds().front()->getPointCloud().get();
    // The descriptors of a large project take a while to read: on the pool,
    // with user input held back meanwhile.
    if (std::istream* stream = document.projectFileStream()) {
        const JobRunner runner(services, QStringLiteral("Loading features..."));
        const auto read = runner.wait([cloud, cameras, stream](VeskCore::JobControl& control) {
            control.progress().resetTicks(0, "Reading the project file...");
            WorkspaceAsyncLoader::loadSparseDescriptors(cloud, cameras, stream);
        });
        // A failed read ends the check here, so the user gets the report of the failure and not
        // the message about an old project version as well.
        if (runner.reportFailure(read, tr("The features were not read")))
            return false;
    }
    // Decides whether or not a read took place: without a project stream the block above is
    // skipped, and only the feature points already in the cloud count. A null cloud ends in the
    // refusal below.
    if (cloud && cloud->hasFeaturePointsForAllCameras())
        return true;
    services.showErrorMessageBox(tr("This workspace has been created with an old version and images cannot be "
                                  "added. Please start a new project with a newer version."));
    return false;
}
