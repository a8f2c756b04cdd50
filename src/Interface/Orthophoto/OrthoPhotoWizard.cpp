/*
 * Owns the two pages and the recorded state of the 3-D view around them. The constructor records
 * camera, projection and shown elements before it builds the pages, restoreViewState() puts them
 * back, and the destructor does so a last time after the camera page has cleaned up. The plane
 * queries are passed on to the points page, so the camera page can ask the wizard alone. open() is
 * the entry that keeps to one visible wizard.
 */
#include "Interface/Orthophoto/OrthoPhotoWizard.h"

#include <QAbstractButton>

#include "Interface/Orthophoto/OrthoPhotoCameraPositionPage.h"
#include "Interface/Orthophoto/OrthoPhotoPointsSelectionPage.h"
#include "Rendering/CameraControllerState.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderDocumentShowState.h"
#include "Rendering/Viewport/Viewport.h"

OrthoPhotoWizard::OrthoPhotoWizard(OrthoPhotoKind kind, const InterfaceServices& services, const View& view,
                                   QWidget* parent)
    : QWizard(parent), mKind(kind), mServices(services), mView(view),
      mCameraState(std::make_unique<CameraControllerState>()),
      mShowState(std::make_unique<RenderDocumentShowState>())
{
    // This guarded pointer turns null when the render document is destroyed, while the raw
    // mView.render would not; hasView() relies on it.
    mRenderAlive = mView.render;
    setObjectName("Interface/OrthoPhotoWizard");
    setWindowTitle(mKind == OrthoPhotoKind::Orthomosaic ? tr("Orthomosaic Wizard") : tr("Orthophoto Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);

    // The view is recorded before the pages touch it.
    if (OgreCameraController* controller = mView.render->viewport().cameraController()) {
        *mCameraState = controller->captureState();
        // The window size is kept only for an orthographic view, the one case in which
        // restoreViewState() uses it.
        mOrthographic = controller->isOrthographic();
        if (mOrthographic) {
            mOrthoWidth = static_cast<float>(controller->orthoWindowWidth());
            mOrthoHeight = static_cast<float>(controller->orthoWindowHeight());
        }
    }
    *mShowState = mView.render->displayOptions().showState();

    // The pages receive the wizard itself, so they are built after the services and the view are
    // stored.
    mPointsPage = new OrthoPhotoPointsSelectionPage(this);
    mCameraPage = new OrthoPhotoCameraPositionPage(mKind, this);
    // The page numbers set the order: by default QWizard goes on to the next higher id.
    setPage(0, mPointsPage);
    setPage(1, mCameraPage);
    // Back is not in the layout, so the user moves only forward through the pages.
    setButtonLayout({QWizard::CancelButton, QWizard::NextButton, QWizard::FinishButton});
    setMinimumSize(550, 550);
}

// Both steps belong in the body: the pages are child objects that live until the base class
// destructor, and the saved states are members destroyed right after the body.
OrthoPhotoWizard::~OrthoPhotoWizard()
{
    // The camera page's clean-up first (ghost, navigation, menus), then the view.
    mCameraPage->leave();
    restoreViewState();
}

QSize OrthoPhotoWizard::sizeHint() const { return {550, 750}; }

OrthoPhotoReferenceMode OrthoPhotoWizard::referenceMode() const { return mPointsPage->referenceMode(); }

OrthoPhotoAxis OrthoPhotoWizard::selectedAxis() const { return mPointsPage->selectedAxis(); }

Eigen::MatrixXd OrthoPhotoWizard::controlPointPositions() const { return mPointsPage->controlPointPositions(); }

const CameraControllerState& OrthoPhotoWizard::savedCameraState() const { return *mCameraState; }

// May run several times, as the points page calls it too whenever the current view is chosen; the
// saved states are only read and stay valid for the next call.
void OrthoPhotoWizard::restoreViewState()
{
    if (!hasView())
        return;
    OgreCameraController* controller = mView.render->viewport().cameraController();
    Viewport* viewport = mView.render->viewport().activeViewport();
    if (controller)
        controller->restoreState(*mCameraState);
    // The orthographic window is set after the projection and the camera state, so the recorded
    // size is what remains.
    if (viewport && controller) {
        if (mOrthographic) {
            viewport->setOrthographicProjection();
            controller->setOrthoWindowWidth(mOrthoWidth);
            controller->setOrthoWindowHeight(mOrthoHeight);
        } else {
            viewport->setPerspectiveProjection();
        }
    }
    mView.render->setDisplayOptions(DisplayOptions::showing(*mShowState));
    mView.render->viewport().requestFrame();
}

OrthoPhotoWizard* OrthoPhotoWizard::open(OrthoPhotoKind kind, const InterfaceServices& services,
                                         const QList<QPointer<QWidget>>& disabledWhileShown)
{
    RenderDocument* render = services.renderDocument();
    if (!render)
        return nullptr;
    QWidget* parent = services.window();
    // One wizard at a time owns the view.
    if (auto* shown = services.shownWindow<OrthoPhotoWizard>(); shown && shown->isVisible()) {
        // The open wizard is returned as it stands, with its own kind; the arguments of this call
        // are not applied to it. A minimised wizard still counts as visible and is found here.
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    View view;
    view.render = render;
    view.disabledWhileShown = disabledWhileShown;
    auto* wizard = new OrthoPhotoWizard(kind, services, view, parent);
    // Closing deletes the wizard, and its destructor is what gives the view back.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->show();
    return wizard;
}
