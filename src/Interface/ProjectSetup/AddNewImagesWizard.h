#pragma once
// The wizard that adds photographs to the open project whose cameras are
// oriented: the photo list (page 0), their calibrations (page 1) and the
// choice of the project's cameras near the new photographs (page 2), whose
// "Run Orientation" merges them into the project's first sparse cloud. It
// holds what the pages hand to each other: one engine camera per loaded
// photo and the rows of the chosen nearby cameras. Linear order, no Back
// on the last page.
//
// Built over the main window; opened only on a project that takes new
// photos (projectTakesNewPhotos).
#include <vector>

#include <QStringList>
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"

class AddNewImagesWizardAddPhotosPage;
class AddNewImagesWizardCalibrationPage;
class AddNewImagesWizardPickPhotosPage;

class AddNewImagesWizard : public QWizard {
    Q_OBJECT
public:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;

    explicit AddNewImagesWizard(const InterfaceServices& services);
    // The photos are listed when the first page is entered.
    AddNewImagesWizard(const QStringList& photos, const InterfaceServices& services);
    ~AddNewImagesWizard() override;

    QSize sizeHint() const override { return QSize(850, 700); }

    const InterfaceServices& services() const { return mServices; }
    // One camera per loaded photo, in list order.
    std::vector<CameraPtr>& cameras() { return mCameras; }
    // Rows of the nearby-camera list: positions among the project's
    // oriented cameras in project order.
    std::vector<int>& neighbourIndices() { return mNeighbourIndices; }
    void setNeighbourIndices(const std::vector<int>& rows) { mNeighbourIndices = rows; }

    AddNewImagesWizardAddPhotosPage* photosPage() const { return mPhotosPage; }
    AddNewImagesWizardCalibrationPage* calibrationPage() const { return mCalibrationPage; }
    AddNewImagesWizardPickPhotosPage* pickPhotosPage() const { return mPickPhotosPage; }

    // Whether the window's project takes new photos, as the callers check
    // before they open the wizard: its photos are there (the application's
    // notice otherwise), it has a sparse cloud and, once the descriptors of
    // the first cloud are read from the project file (on the thread pool,
    // behind the progress display), feature points for every camera. The
    // error box tells why not.
    static bool projectTakesNewPhotos(const InterfaceServices& services);

private:
    InterfaceServices mServices;
    std::vector<CameraPtr> mCameras;
    std::vector<int> mNeighbourIndices;
    AddNewImagesWizardAddPhotosPage* mPhotosPage;
    AddNewImagesWizardCalibrationPage* mCalibrationPage;
    AddNewImagesWizardPickPhotosPage* mPickPhotosPage;
};
