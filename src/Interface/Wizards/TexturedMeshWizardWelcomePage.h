#pragma once
// The textured mesh wizard's first page: the mesh to texture (the last one
// with camera visibility preselected) and the cameras whose photographs
// texture it (all oriented ones at first). Leaving it writes the mesh's
// vertex count into Texture/MaxNumberOfVertices.
#include <functional>
#include <vector>

#include "Interface/Common/InterfaceServices.h"
#include "DozuViD/Camera.h"
#include "Interface/Common/StyledWizardPage.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/memory/Pointer0.h"

class QComboBox;
class QLabel;
class QPushButton;
class QWizard;

class TexturedMeshWizardWelcomePage : public StyledWizardPage {
    Q_OBJECT
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;
    // Lets the user choose among the project's oriented cameras, starting
    // from the current choice; false when cancelled.
    using CameraChooser = std::function<bool(const CameraList& current, CameraList& chosen)>;

    TexturedMeshWizardWelcomePage(QWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    bool validatePage() override;
    // A mesh is chosen and at least one camera.
    bool isComplete() const override;

    VeskCore::Pointer0<VeskBramor::StereoMesh> selectedMesh() const;
    CameraList selectedCameras() const { return mSelectedCameras; }
    void setSelectedCameras(const CameraList& cameras);

    // What "Select cameras to use" opens; the button is hidden while none is
    // installed.
    void setCameraChooser(CameraChooser chooser);

    QComboBox* meshesBox() const { return mMeshes; }
    QLabel* selectionLabel() const { return mSelectionLabel; }
    QPushButton* selectCamerasButton() const { return mSelectCameras; }

protected slots:
    void onSelectCamerasButtonClicked();

private:
    InterfaceServices mServices;
    QComboBox* mMeshes;
    QLabel* mSelectionLabel;
    QPushButton* mSelectCameras;
    CameraList mSelectedCameras;
    CameraChooser mChooser;
};
