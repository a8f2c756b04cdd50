#pragma once
// The orthophoto or orthomosaic wizard: the points page
// chooses the reference plane, the camera position page places the
// orthographic camera, sets the output and runs the generation. Modeless;
// the 3-D view's camera, projection and shown elements are recorded when
// it opens and put back when it goes.
#include <memory>

#include <Eigen/Core>
#include <QList>
#include <QPointer>
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Orthophoto/OrthoPhotoKind.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoReference.h"

class OrthoPhotoCameraPositionPage;
class OrthoPhotoPointsSelectionPage;
class RenderDocument;
struct CameraControllerState;
struct RenderDocumentShowState;

class OrthoPhotoWizard : public QWizard {
    Q_OBJECT
public:
    // What the wizard works on besides the services: the 3-D view (not
    // owned; when it goes first, at the application's end, the wizard leaves
    // it alone) and the shell's widgets that are disabled while the camera
    // page is shown (the Tools menu and tool bar).
    struct View {
        RenderDocument* render = nullptr;
        QList<QPointer<QWidget>> disabledWhileShown;
    };

    OrthoPhotoWizard(OrthoPhotoKind kind, const InterfaceServices& services, const View& view,
                     QWidget* parent = nullptr);
    ~OrthoPhotoWizard() override;

    // The Tools menu's entry: the wizard of the kind on the services' 3-D
    // view, modeless and deleted when closed, with the widgets it disables
    // while the camera page is shown; one at a time (an open one is raised
    // instead). Null without a 3-D view.
    static OrthoPhotoWizard* open(OrthoPhotoKind kind, const InterfaceServices& services,
                                  const QList<QPointer<QWidget>>& disabledWhileShown);

    QSize sizeHint() const override;

    OrthoPhotoKind kind() const { return mKind; }
    const InterfaceServices& services() const { return mServices; }
    RenderDocument& render() const { return *mView.render; }
    bool hasView() const { return !mRenderAlive.isNull(); }
    const View& view() const { return mView; }
    OrthoPhotoPointsSelectionPage* pointsPage() const { return mPointsPage; }
    OrthoPhotoCameraPositionPage* cameraPage() const { return mCameraPage; }

    OrthoPhotoReferenceMode referenceMode() const;
    OrthoPhotoAxis selectedAxis() const;
    Eigen::MatrixXd controlPointPositions() const;
    const CameraControllerState& savedCameraState() const;

    void restoreViewState();

private:
    OrthoPhotoKind mKind;
    InterfaceServices mServices;
    View mView;
    QPointer<QObject> mRenderAlive;
    OrthoPhotoPointsSelectionPage* mPointsPage;
    OrthoPhotoCameraPositionPage* mCameraPage;
    bool mOrthographic = false;
    float mOrthoWidth = 0;
    float mOrthoHeight = 0;
    std::unique_ptr<CameraControllerState> mCameraState;
    std::unique_ptr<RenderDocumentShowState> mShowState;
};
