/*
 * Lets the user place an orthographic camera over a plane, choose the output size and the files,
 * then runs the orthophoto or orthomosaic job and writes its results. Entering the page takes over
 * the 3-D view and leaving it gives the view back, with mEntered marking the time between. The
 * placement maths runs on a snapshot of the page and view, taken anew for each use. Extent, camera
 * pose, ground sample distance and pixel size depend on one another, so the handlers use signal
 * blockers and mInExtentUpdate to stop one change from echoing round. A finished run closes the
 * wizard only when its files were written.
 */
#include "Interface/Orthophoto/OrthoPhotoCameraPositionPage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <OgreColourValue.h>
#include <OgreRenderWindow.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/ExpandWidget.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/RubberBandTool.h"
#include "Interface/Common/SpinBoxLocker.h"
#include "Interface/Orthophoto/DEMViewerDialog.h"
#include "Interface/Orthophoto/OrthoPhotoControlPointSelectionDialog.h"
#include "Interface/Orthophoto/OrthoPhotoPointsSelectionPage.h"
#include "Interface/Orthophoto/OrthoPhotoWizard.h"
#include "Interface/PhotoViews/CameraSelectionDialog.h"
#include "InterfaceCore/Orthophoto/DrawingPolylinesInOutput.h"
#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoOutputFiles.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoPageSettings.h"
#include "InterfaceCore/Orthophoto/OrthoPlacementValues.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/OrthoPhotoRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/ToolControl.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/Math/Plane.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"

namespace {

// The float limit kept as a double: the position boxes accept what a float can hold.
const double kMaxFloat = 3.4028234663852886e38;
// Indexes into mExtent. The order matters: loops to 4 cover the limits in the plane, loops to 5
// add the depth, and loops to 6 add the rotation.
enum { U0, U1, V0, V1, Depth, Phi };

// The range goes in before the value because setValue clamps to the range, and the decimals before
// the value because it also rounds: 0.00001 would turn into 0 in a box of two decimals.
QDoubleSpinBox* doubleBox(QWidget* parent, double min, double max, double value, int decimals = 2)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setDecimals(decimals);
    box->setValue(value);
    return box;
}

} // namespace

// Builds the sections, fills in the starting values and only then connects most signals, so that
// setting up the boxes does not move the camera. Whatever depends on the chosen mode waits for
// initializePage, since the user may still change the mode on an earlier page.
OrthoPhotoCameraPositionPage::OrthoPhotoCameraPositionPage(OrthoPhotoKind kind, OrthoPhotoWizard* wizard)
    : StyledWizardPage(wizard), mKind(kind), mWizard(wizard)
{
    setObjectName("Interface/OrthoPhotoCameraPositionPage");
    WorkspaceDocument& document = mWizard->services().workspaceDocument();
    // All cameras that have an engine camera start out selected. The list holds plain pointers and
    // owns nothing; the wizard closes as soon as the document reports a change.
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        if (camera->getCamera())
            mSelectedCameras.push_back(camera->getCamera().get());

    // Position.
    auto* position = new QWidget(this);
    auto* positionLayout = new QVBoxLayout(position);
    auto* cameraGrid = new QGridLayout;
    auto* placeLabel = new QLabel(tr("Place the camera to the desired position:"), position);
    mDistance = doubleBox(position, -kMaxFloat, kMaxFloat, 40);
    mRotation = doubleBox(position, -360, 360, 0);
    mX = doubleBox(position, -kMaxFloat, kMaxFloat, 0);
    mY = doubleBox(position, -kMaxFloat, kMaxFloat, 0);
    auto* distanceLabel = new QLabel(tr("Distance:"), position);
    auto* rotationLabel = new QLabel(tr("Rotation:"), position);
    auto* xLabel = new QLabel("X:", position);
    auto* yLabel = new QLabel("Y:", position);
    cameraGrid->addWidget(placeLabel, 0, 0, 1, 4);
    cameraGrid->addWidget(distanceLabel, 1, 0);
    cameraGrid->addWidget(mDistance, 1, 1);
    cameraGrid->addWidget(rotationLabel, 1, 2);
    cameraGrid->addWidget(mRotation, 1, 3);
    cameraGrid->addWidget(xLabel, 2, 0);
    cameraGrid->addWidget(mX, 2, 1);
    cameraGrid->addWidget(yLabel, 2, 2);
    cameraGrid->addWidget(mY, 2, 3);
    // Shown when the plane comes from points or from the current view; mExtentWidgets is its
    // counterpart for the axis mode. initializePage shows one set and hides the other.
    mCameraWidgets = {placeLabel, distanceLabel, rotationLabel, xLabel, yLabel, mDistance, mRotation, mX, mY};

    auto* extentGrid = new QGridLayout;
    auto* extentLabel = new QLabel(tr("Select start and ending position"), position);
    const char* extentNames[] = {"X0:", "X1:", "Y0:", "Y1:"};
    QLabel* extentLabels[6];
    // Five decimals let these boxes hold the gap of 0.00001 that the ordering rule keeps between
    // two limits; with fewer, the gap would be rounded away.
    for (int i = 0; i < 5; ++i) {
        mExtent[i] = doubleBox(position, -kMaxFloat, kMaxFloat, 0, 5);
        mExtent[i]->setObjectName(QString("Extent%1").arg(i));
        extentLabels[i] = new QLabel(i < 4 ? QString(extentNames[i]) : tr("Depth:"), position);
    }
    mExtent[Phi] = doubleBox(position, -360, 360, 0);
    extentLabels[Phi] = new QLabel(tr("Rotation:"), position);
    extentGrid->addWidget(extentLabel, 0, 0, 1, 4);
    // Two label and box pairs to a row: i = 3 gives row 1 + 3 / 2 = 2, with the label in column 2
    // and the box in column 3.
    for (int i = 0; i < 6; ++i) {
        extentGrid->addWidget(extentLabels[i], 1 + i / 2, 2 * (i % 2));
        extentGrid->addWidget(mExtent[i], 1 + i / 2, 2 * (i % 2) + 1);
    }
    mLimitsFromControlPoints = new QPushButton(tr("Set Limits from Control Points"), position);
    // A box around a single control point has no area, so two are needed at least.
    mLimitsFromControlPoints->setEnabled(getNumberOfControlPoints(document) > 1);
    extentGrid->addWidget(mLimitsFromControlPoints, 4, 0, 1, 4);
    // The rectangle is drawn in the 3-D view, through its tool manager.
    const SelectionToolContext& viewTools = mWizard->services().viewTools();
    mLimitsWithRubberBand = new QPushButton(tr("Set Limits with Rubber Band"), position);
    mLimitsWithRubberBand->setEnabled(viewTools.tools && viewTools.view);
    extentGrid->addWidget(mLimitsWithRubberBand, 5, 0, 1, 4);
    mReset = new QPushButton(tr("Reset to default"), position);
    extentGrid->addWidget(mReset, 6, 0, 1, 4);
    // The order is relied on later: the heading at 0, then label and box in turn, so the label of
    // limit i sits at 1 + 2 * i.
    mExtentWidgets = {extentLabel};
    for (int i = 0; i < 6; ++i) {
        mExtentWidgets.push_back(extentLabels[i]);
        mExtentWidgets.push_back(mExtent[i]);
    }
    mExtentWidgets.push_back(mLimitsFromControlPoints);
    mExtentWidgets.push_back(mLimitsWithRubberBand);
    mShowPoints = new QCheckBox(tr("Show Control Points and Distances in Preview"), position);
    positionLayout->addLayout(cameraGrid);
    positionLayout->addLayout(extentGrid);
    positionLayout->addWidget(mShowPoints);

    // Export.
    auto* exports = new QWidget(this);
    auto* exportLayout = new QVBoxLayout(exports);
    mExportImage = new QCheckBox(
        mKind == OrthoPhotoKind::Orthomosaic ? tr("Export Orthomosaic") : tr("Export Orthophoto"), exports);
    mExportImage->setChecked(true);
    mExportWorld = new QCheckBox(tr("Export World File"), exports);
    exportLayout->addWidget(mExportImage);
    exportLayout->addWidget(mExportWorld);
    // The elevation controls are made for an orthophoto only. Code that is shared with the
    // orthomosaic has to test mExportDem and mElevationAxis for null first.
    if (mKind == OrthoPhotoKind::Orthophoto) {
        auto* row = new QHBoxLayout;
        mExportDem = new QCheckBox(tr("Export DEM File"), exports);
        mExportDem->setChecked(true);
        mElevationAxis = new QComboBox(exports);
        // The entries must keep the order of the OrthoPhotoAxis values, because initializePage
        // selects one by using the axis as an index.
        for (const char* text : kOrthoPhotoAxisTexts)
            mElevationAxis->addItem(text);
        row->addWidget(mExportDem);
        row->addStretch();
        row->addWidget(new QLabel(tr("Elevation Axis:"), exports));
        row->addWidget(mElevationAxis);
        exportLayout->addLayout(row);
    }

    // Output.
    auto* output = new QWidget(this);
    auto* outputGrid = new QGridLayout(output);
    mWidth = new QSpinBox(output);
    mHeight = new QSpinBox(output);
    for (QSpinBox* box : {mWidth, mHeight}) {
        box->setRange(10, 65536);
        box->setMaximumWidth(150);
    }
    mGsd = doubleBox(output, 2.220446049250313e-16, 1.7976931348623157e308, 1, 12);
    mGsd->setSingleStep(0.1);
    mGsd->setMaximumWidth(150);
    mGsd->setSuffix(document.unitOfMeasurement());
    outputGrid->addWidget(new QLabel(tr("Width:"), output), 0, 0);
    outputGrid->addWidget(new QLabel(tr("Height:"), output), 1, 0);
    outputGrid->addWidget(new QLabel(tr("Ground Sample Distance:"), output), 2, 0);
    mLocker = new SpinBoxLocker(mWidth, mHeight, output);
    outputGrid->addWidget(mLocker, 0, 1, 2, 1, Qt::AlignRight);
    outputGrid->addWidget(mWidth, 0, 2);
    outputGrid->addWidget(mHeight, 1, 2);
    outputGrid->addWidget(mGsd, 2, 2);

    // Advanced.
    auto* advanced = new QWidget(this);
    auto* advancedLayout = new QVBoxLayout(advanced);
    mColorBalance = new QCheckBox(tr("Use Color Balance"), advanced);
    mColorBalance->setChecked(true);
    mCamerasPerPixel = new QSpinBox(advanced);
    mCamerasPerPixel->setRange(1, 100);
    mBlending = new QComboBox(advanced);
    // The method is stored as item data and read back from there, so neither the translated text
    // nor the order of the entries matters.
    mBlending->addItem(tr("Multiband"), static_cast<int>(OrthoPhotoOptions::Blending::Multiband));
    mBlending->addItem(tr("Mean"), static_cast<int>(OrthoPhotoOptions::Blending::Mean));
    mBlending->setEnabled(false);
    mSelectCameras = new QPushButton(tr("Select Cameras"), advanced);
    mSelectedCamerasLabel = new QLabel(tr("All cameras Selected"), advanced);
    advancedLayout->addWidget(mColorBalance);
    // The casts give both pairs the same type; without them the braces would hold two different
    // pair types and the loop would not compile.
    for (auto pair : {std::make_pair(new QLabel(tr("Max. Cameras Per Pixel:"), advanced), (QWidget*)mCamerasPerPixel),
                      std::make_pair(new QLabel(tr("Blending Method:"), advanced), (QWidget*)mBlending)}) {
        auto* row = new QHBoxLayout;
        row->addWidget(pair.first);
        row->addWidget(pair.second);
        advancedLayout->addLayout(row);
    }
    auto* camerasRow = new QHBoxLayout;
    camerasRow->addWidget(mSelectCameras);
    camerasRow->addWidget(mSelectedCamerasLabel);
    advancedLayout->addLayout(camerasRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (mKind == OrthoPhotoKind::Orthophoto) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        mReference = new QComboBox(this);
        for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(document, false))
            mReference->addItem(QString::fromStdString(mesh->getName()));
        row->addWidget(new QLabel(tr("Reference Object:"), this));
        row->addWidget(mReference);
        layout->addLayout(row);
    }
    auto* sections = new ExpandWidget(this);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->addItem(position, tr("Position"));
    sections->addItem(exports, tr("Export"));
    sections->addItem(output, tr("Output"));
    sections->addItem(advanced, tr("Advanced"));
    // Index 3 is the last section added, the advanced one, which starts folded.
    sections->setItemExpanded(3, false);
    layout->addWidget(sections);
    mOutcome = new QLabel(this);
    mOutcome->setObjectName("OutcomeLabel");
    mOutcome->setWordWrap(true);
    mOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(mOutcome);

    // With one camera per pixel there is nothing to blend. The box starts at 1, the low end of its
    // range, which is why blending was disabled by hand above.
    connect(mCamerasPerPixel, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int v) { mBlending->setEnabled(v != 1); });
    if (mKind == OrthoPhotoKind::Orthophoto) {
        connect(mExportDem, &QCheckBox::toggled, mElevationAxis, &QWidget::setEnabled);
        // The last mesh is preselected. The handler is called directly because its signal is
        // connected only afterwards; without any mesh the index is -1 and the handler returns at
        // once.
        mReference->setCurrentIndex(mReference->count() - 1);
        onReferenceMeshChanged(mReference->currentIndex());
        connect(mReference, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &OrthoPhotoCameraPositionPage::onReferenceMeshChanged);
    }
    for (QDoubleSpinBox* box : {mDistance, mX, mY, mRotation})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &OrthoPhotoCameraPositionPage::alignCameraToPlaneCamBased);
    if (QAbstractButton* finish = mWizard->button(QWizard::FinishButton)) {
        // Drops the wizard's own connection from the button to accept. A click now starts a run,
        // and the wizard stays open until the run's end calls accept itself.
        finish->disconnect();
        connect(finish, &QAbstractButton::clicked, this, &OrthoPhotoCameraPositionPage::generateOrthophoto);
    }
    connect(mShowPoints, &QCheckBox::toggled, this, &OrthoPhotoCameraPositionPage::showControlPointsAndDistances);
    connect(mSelectCameras, &QPushButton::clicked, this, &OrthoPhotoCameraPositionPage::onTextureSelectCamerasPressed);
    // Qt calls slots in the order of their connection. A changed limit therefore places the camera
    // first, then resizes the output, and last has its order checked; the check repeats the first
    // two steps if it had to correct the value. Depth and rotation only place the camera.
    for (int i = 0; i < 6; ++i)
        connect(mExtent[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &OrthoPhotoCameraPositionPage::alignCameraToPlaneUVBased);
    for (int i = 0; i < 4; ++i)
        connect(mExtent[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &OrthoPhotoCameraPositionPage::sizeOutputFromGsd);
    connect(mGsd, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &OrthoPhotoCameraPositionPage::sizeOutputFromGsd);
    connect(mWidth, QOverload<int>::of(&QSpinBox::valueChanged), this, &OrthoPhotoCameraPositionPage::onWidthChanged);
    connect(mHeight, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &OrthoPhotoCameraPositionPage::onHeightChanged);
    connect(mReset, &QPushButton::clicked, this, &OrthoPhotoCameraPositionPage::onResetToDefaultClicked);
    // Reacts to the press, not to the completed click as the other buttons do.
    connect(mLimitsFromControlPoints, &QPushButton::pressed, this,
            &OrthoPhotoCameraPositionPage::onSetLimitsFromControlPointsPressed);
    connect(mLimitsWithRubberBand, &QPushButton::clicked, this,
            &OrthoPhotoCameraPositionPage::onSetWithRubberBandClicked);
    // The tool manager reports the end of every tool here, not just of this page's rubber band;
    // the slot sorts them out.
    if (viewTools.tools)
        connect(viewTools.tools, &ToolControl::toolDisabled, this, &OrthoPhotoCameraPositionPage::onToolDisabled);
    for (int i = 0; i < 4; ++i)
        connect(mExtent[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &OrthoPhotoCameraPositionPage::onExtentOrderChanged);
    // Any change of the project closes the wizard.
    connect(&document, &WorkspaceDocument::aboutToBeCleaned, mWizard, &QWizard::reject, Qt::DirectConnection);
    // Direct connections run reject inside the document's signal, so the page has let go of the
    // view before the code that changes the project carries on.
    connect(&document, &WorkspaceDocument::changed, mWizard, &QWizard::reject, Qt::DirectConnection);
    // QWizard cleans its pages up when it is rejected but not when it is accepted, so acceptance
    // needs this connection. A second call does no harm, since leave checks mEntered.
    connect(mWizard, &QWizard::accepted, this, &OrthoPhotoCameraPositionPage::cleanupPage);
}

// The wizard has cleaned up (leave) before its pages go. A run still going
// on is stopped, and ends before what it reads can go.
OrthoPhotoCameraPositionPage::~OrthoPhotoCameraPositionPage()
{
    if (mBuilder) {
        mBuilder->cancel();
        mBuilder->waitUntilIdle();
    }
}

// ---- Page life cycle ----

void OrthoPhotoCameraPositionPage::initializePage()
{
    RenderDocument& render = mWizard->render();
    if (OgreScene* scene = render.ogreScene()) {
        // The ghost is the coloured rectangle that marks the output area in the view. updateGhost
        // does nothing while this pointer is null, as it stays when there is no scene.
        mGhost = new OrthoPhotoRenderObject("OrthoPhotoGhostRenderObject", scene->renderFrame(),
                                            render.context().settings());
        render.scene().addGhost(mGhost);
    }
    // Mouse navigation would move the camera away from the pose that the boxes describe. leave
    // turns it on again.
    if (OgreCameraController* controller = render.viewport().cameraController())
        controller->setInputEnabled(false);
    // The widgets belong to others and may be destroyed while the wizard is open, hence the
    // guarded pointers and the test.
    for (const QPointer<QWidget>& widget : mWizard->view().disabledWhileShown)
        if (widget)
            widget->setEnabled(false);
    if (QAbstractButton* cancel = mWizard->button(QWizard::CancelButton))
        cancel->hide();
    // Has to come before setUpCamera, because both align methods return without doing anything
    // while this is false.
    mEntered = true;

    const OrthoPhotoReferenceMode m = mode();
    const bool axisMode = m == OrthoPhotoReferenceMode::Axis;
    for (QWidget* w : mCameraWidgets)
        w->setVisible(!axisMode);
    for (QWidget* w : mExtentWidgets)
        w->setVisible(axisMode);
    // In the axis mode the pixel size follows from the limits and the ground sample distance, so
    // it cannot be typed in.
    mWidth->setEnabled(!axisMode);
    mHeight->setEnabled(!axisMode);
    mLocker->setEnabled(!axisMode);

    // Records the plane of the current view as three points, one per column: 40 units ahead of the
    // camera, then one step up and one step right of that. With an identity world transform and a
    // camera at the origin looking along -Z with Y up, they are (0, 0, -40), (0, 1, -40) and (1,
    // 0, -40). This must happen before setUpCamera moves the camera.
    if (m == OrthoPhotoReferenceMode::CurrentView) {
        const OgreCameraController* controller = render.viewport().cameraController();
        const OgreScene* scene = render.ogreScene();
        if (controller && scene) {
            const ViewCamera& camera = controller->viewCamera();
            // The view works in scene coordinates and the placement in those of the document, so
            // the point passes through the inverse transform. The up and right directions are only
            // rotated back, which keeps their steps one unit long.
            const Eigen::Matrix4d Minv = scene->worldTransform().inverse();
            const Eigen::Quaterniond Rinv = scene->worldOrientation().inverse();
            const Eigen::Vector4d p = Minv * (camera.position() + 40 * camera.direction()).homogeneous();
            const Eigen::Vector3d P0 = p.head<3>() / p(3);
            mCurrentViewPoints.resize(3, 3);
            mCurrentViewPoints << P0, P0 + Rinv * camera.up(), P0 + Rinv * camera.right();
        }
    } else if (axisMode && mElevationAxis) {
        // The elevation axis starts as the axis picked on the earlier page; the user may still
        // choose another for the export.
        mElevationAxis->setCurrentIndex(static_cast<int>(axis()));
    }
    // The limits are measured along the two axes that span the plane, so their names depend on the
    // axis looked along: a view along X is bounded in Y and Z. The boxes keep their places and
    // only the labels change.
    const bool xAxis = axis() == OrthoPhotoAxis::PlusX || axis() == OrthoPhotoAxis::MinusX;
    const bool yAxis = axis() == OrthoPhotoAxis::PlusY || axis() == OrthoPhotoAxis::MinusY;
    const QStringList labels = xAxis ? QStringList{"Y0:", "Y1:", "Z0:", "Z1:"}
                               : yAxis ? QStringList{"X0:", "X1:", "Z0:", "Z1:"}
                                       : QStringList{"X0:", "X1:", "Y0:", "Y1:"};
    // Picks the labels out of the alternating list: i = 2 gives index 5, the label in front of the
    // V0 box.
    for (int i = 0; i < 4; ++i)
        static_cast<QLabel*>(mExtentWidgets[1 + 2 * i])->setText(labels[i]);

    // Comes before the sizes below, which need the aspect ratio of the extent that is set here.
    setUpCamera();

    DisplayOptions hidden;
    hidden.cameras = false;
    hidden.keyPoints = false;
    hidden.grid = false;
    hidden.boundingBox = false;
    render.setDisplayOptions(hidden);
    mShowPoints->setChecked(*render.displayOptions().controlPoints);
    // setChecked emits toggled only when the state changes, so the options are also sent by hand;
    // otherwise the distances could stay out of step with the box.
    showControlPointsAndDistances(mShowPoints->isChecked());

    if (axisMode) {
        {
            // Silent, so that the ground sample distance is worked out once both numbers are in,
            // by the change of the height, and not from a new width with an old height.
            const QSignalBlocker blocker(mWidth);
            mWidth->setValue(2000);
        }
        const Eigen::Vector2d ad = outputAspectAndDiagonal();
        // The aspect is height over width: 0.5 gives 1000 rows for 2000 columns. A very flat
        // extent, say 0.001, would give 2 and is raised to 10, the least the box takes.
        mHeight->setValue(std::max(10, static_cast<int>(ad(0) * 2000)));
        const QSignalBlocker blocker(mExtent[Phi]);
        // An axis fixes the orientation of the plane, so the rotation stays at 0 and cannot be
        // edited.
        mExtent[Phi]->setValue(0);
        mExtent[Phi]->setEnabled(false);
        // One click of an arrow moves a limit by a tenth of the span, so limits 0 and 50 move in
        // steps of 5. An empty span is skipped, as it would give a step of 0 and dead arrows.
        if (mExtent[U1]->value() - mExtent[U0]->value() > 0) {
            mExtent[U0]->setSingleStep((mExtent[U1]->value() - mExtent[U0]->value()) / 10);
            mExtent[U1]->setSingleStep(mExtent[U0]->singleStep());
        }
        if (mExtent[V1]->value() - mExtent[V0]->value() > 0) {
            mExtent[V0]->setSingleStep((mExtent[V1]->value() - mExtent[V0]->value()) / 10);
            mExtent[V1]->setSingleStep(mExtent[V0]->singleStep());
        }
    } else {
        // Outside the axis mode the picture starts with the size of the 3-D window. Without a
        // window the size reads as 0 by 0 and becomes 10 by 10.
        const Eigen::Vector2i window = renderWindowSize();
        {
            const QSignalBlocker blocker(mWidth);
            mWidth->setValue(std::max(window(0), 10));
        }
        mHeight->setValue(std::max(window(1), 10));
    }
    mGsd->setSingleStep(mGsd->value() / 10);
    mWizard->setButtonText(QWizard::FinishButton, mKind == OrthoPhotoKind::Orthomosaic ? tr("Generate Orthomosaic")
                                                                                       : tr("Generate Orthophoto"));
    // Runs last because a new ground sample distance resizes the output and so replaces the sizes
    // set above. Without a usable point cloud those sizes stay.
    estimateGroundSampleDistance();
}

void OrthoPhotoCameraPositionPage::cleanupPage() { leave(); }

// Undoes initializePage: ends the tool, removes the ghost, hands back input and widgets, and saves
// the settings. It is reached by going back, by rejection and by acceptance.
void OrthoPhotoCameraPositionPage::leave()
{
    if (!mEntered)
        return;
    // Cleared first, so that anything the steps below set off finds the page already left and no
    // longer touches the camera.
    mEntered = false;
    // A rubber band still running ends without bringing the wizard back.
    if (RubberBandTool* band = mRubberBand) {
        // Forgotten before the tool is ended: onToolDisabled compares with this pointer, and would
        // otherwise restore and raise the wizard.
        mRubberBand = nullptr;
        if (ToolControl* tools = band->control())
            tools->setTool(nullptr);
    }
    // The view may already be gone when the wizard closes, so its parts are touched only while it
    // exists. The steps after this block do not need it.
    if (mWizard->hasView()) {
        RenderDocument& render = mWizard->render();
        if (mGhost)
            render.scene().removeGhost(mGhost);
        if (OgreCameraController* controller = render.viewport().cameraController())
            controller->setInputEnabled(true);
    }
    mGhost = nullptr;
    for (const QPointer<QWidget>& widget : mWizard->view().disabledWhileShown)
        if (widget)
            widget->setEnabled(true);
    saveSettings();
}

// ---- Geometry ----

OrthoPhotoReferenceMode OrthoPhotoCameraPositionPage::mode() const { return mWizard->referenceMode(); }

OrthoPhotoAxis OrthoPhotoCameraPositionPage::axis() const { return mWizard->selectedAxis(); }

// Turns the row of the combo box into a mesh. This holds because the box was filled from the same
// list with the same argument, and the wizard closes when the project changes. Returns null for an
// orthomosaic, for no selection and for a row out of range.
WorkspaceStereoMesh* OrthoPhotoCameraPositionPage::referenceMesh() const
{
    if (mKind != OrthoPhotoKind::Orthophoto || !mReference)
        return nullptr;
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(mWizard->services().workspaceDocument(), false);
    const int index = mReference->currentIndex();
    return index >= 0 && index < meshes.size() ? meshes[index].get() : nullptr;
}

OrthoCameraPlacement::Extent OrthoPhotoCameraPositionPage::extent() const
{
    return {mExtent[U0]->value(), mExtent[U1]->value(), mExtent[V0]->value(), mExtent[V1]->value(),
            mExtent[Depth]->value()};
}

// Collects only what the page and the wizard's choices hold, without touching the 3-D view.
// saveSettings relies on that, since leave calls it even after the view has gone.
OrthoPlacementValues OrthoPhotoCameraPositionPage::entryValues() const
{
    OrthoPlacementValues v;
    v.mode = mode();
    v.axis = axis();
    v.distance = mDistance->value();
    v.rotation = mRotation->value();
    v.x = mX->value();
    v.y = mY->value();
    v.extent = extent();
    v.extentRotation = mExtent[Phi]->value();
    v.outputWidth = mWidth->value();
    v.outputHeight = mHeight->value();
    v.camerasPerPixel = mCamerasPerPixel->value();
    v.blending = static_cast<OrthoPhotoOptions::Blending>(mBlending->currentData().toInt());
    v.colorBalance = mColorBalance->isChecked();
    v.composeImage = mExportImage->isChecked();
    return v;
}

// Completes the entered values with the state of the 3-D view, so that OrthoViewPlacement can
// calculate without access to widgets or the scene.
OrthoPlacementValues OrthoPhotoCameraPositionPage::placementValues() const
{
    OrthoPlacementValues v = entryValues();
    // The axis mode needs no reference points. If the current view could not be recorded, three
    // equal points stand in, and those span no plane.
    if (v.mode == OrthoPhotoReferenceMode::ControlPoints)
        v.referencePoints = mWizard->controlPointPositions();
    else if (v.mode == OrthoPhotoReferenceMode::CurrentView)
        v.referencePoints = mCurrentViewPoints.size() ? mCurrentViewPoints : Eigen::MatrixXd::Zero(3, 3);
    v.frame = mFrame;
    const CameraControllerState& saved = mWizard->savedCameraState();
    v.savedCameraPosition = saved.cameraPosition;
    v.savedCameraOrientation = saved.cameraOrientation;
    const RenderDocument& render = mWizard->render();
    const OgreScene* scene = render.ogreScene();
    const OgreCameraController* controller = render.viewport().cameraController();
    // These two flags tell the calculation whether the matching fields were filled in below or
    // still hold their defaults.
    v.hasScene = scene != nullptr;
    v.hasCamera = controller != nullptr;
    if (scene) {
        v.worldTransform = scene->worldTransform();
        v.worldOrientation = scene->worldOrientation();
        // A single number carries the scale, taken from x, so the scene is treated as scaled
        // equally along its axes.
        v.worldScale = scene->worldScale().x();
    }
    if (controller) {
        const ViewCamera& camera = controller->viewCamera();
        v.view.position = camera.position();
        v.view.orientation = camera.orientation();
        v.view.direction = camera.direction();
        v.view.orthoWindowWidth = camera.orthoWindowWidth();
        v.view.orthoWindowHeight = camera.orthoWindowHeight();
        v.view.nearClip = camera.nearClipDistance();
        v.view.farClip = camera.farClipDistance();
    }
    const Eigen::Vector2i window = renderWindowSize();
    v.windowWidth = window(0);
    v.windowHeight = window(1);
    return v;
}

// Built anew on each call, so a result never lags behind the boxes or the camera. Every call
// copies the whole snapshot; keep the object when several results of one state are wanted.
OrthoViewPlacement OrthoPhotoCameraPositionPage::placement() const { return OrthoViewPlacement(placementValues()); }

// Gives 0 by 0 when there is no viewport or window. Code that puts the result into the size boxes
// raises it to 10.
Eigen::Vector2i OrthoPhotoCameraPositionPage::renderWindowSize() const
{
    const Viewport* viewport = mWizard->render().viewport().activeViewport();
    if (!viewport || !viewport->renderWindow())
        return {0, 0};
    return {static_cast<int>(viewport->renderWindow()->getWidth()),
            static_cast<int>(viewport->renderWindow()->getHeight())};
}

// Switches the view to an orthographic camera, computes the frame of the plane and places the
// camera on it. In the axis mode it also measures the limits anew, which discards limits that were
// typed in. The output size is left to the callers, who set it afterwards.
void OrthoPhotoCameraPositionPage::setUpCamera()
{
    RenderDocument& render = mWizard->render();
    OgreScene* scene = render.ogreScene();
    if (!scene || !render.viewport().activeViewport() || !render.viewport().cameraController())
        return;
    render.viewport().activeViewport()->setOrthographicProjection();
    render.viewport().cameraController()->setCameraStyle(0);
    // Points that span no plane (control points gone meanwhile) leave the
    // camera where it is; the run says why it cannot start.
    const std::optional<OrthoCameraPlacement::Frame> frame = placement().planeFrame();
    if (!frame)
        return;
    // Stored before either align method runs, because placementValues copies mFrame into the
    // snapshot from which the pose is computed.
    mFrame = *frame;
    if (mode() == OrthoPhotoReferenceMode::Axis) {
        // The box of the reference mesh, or of the project, visits every
        // vertex: a job while this thread waits.
        const WorkspaceStereoMesh* mesh = referenceMesh();
        // A mesh without vertices has no box, so it counts as no mesh and the box of the whole
        // project is used.
        const auto engine = mesh && mesh->getStereoMesh() && mesh->getStereoMesh()->vertices().cols() > 0
                                ? mesh->getStereoMesh()
                                : VeskCore::Pointer0<VeskBramor::StereoMesh>();
        // A plain pointer is enough here: wait returns only after the job has ended, so the
        // document is not used beyond this call.
        const WorkspaceDocument* document = &mWizard->services().workspaceDocument();
        const auto measured = JobRunner(mWizard->services(), tr("Measuring the extent"))
                                  .inCallersProgress()
                                  .wait([engine, document] {
                                      VeskCore::AABB box;
                                      if (engine)
                                          box.compute(engine->vertices());
                                      else
                                          box = boundingBox(*document);
                                      return box;
                                  });
        // A job that brought no result leaves the limits and the camera as they were.
        if (!measured.value)
            return;
        const VeskCore::AABB& box = *measured.value;
        const OrthoCameraPlacement::Extent e =
            OrthoCameraPlacement::extentOfBox(axis(), box.min.col(0).head<3>(), box.max.col(0).head<3>());
        // Writing the five boxes normally would place the camera up to five times, some of them
        // with a mix of old and new limits. They are written quietly and the camera is placed
        // once.
        setExtentQuietly(e.u0, e.u1, e.v0, e.v1, e.depth);
        alignCameraToPlaneUVBased();
        return;
    }
    alignCameraToPlaneCamBased();
}

// Moves the view's camera to a computed pose and then refreshes what depends on it. Callers must
// have checked that there is a camera controller, as it is used here without a test.
void OrthoPhotoCameraPositionPage::placeViewCamera(const OrthoViewPlacement::Pose& pose)
{
    OgreCameraController* controller = mWizard->render().viewport().cameraController();
    controller->setCameraPose(pose.position, pose.orientation);
    // Width and height of the orthographic window both get the one size of the pose.
    controller->setOrthoWindowWidth(pose.window);
    controller->setOrthoWindowHeight(pose.window);
    // The argument is ignored; the call is made to recompute the ground sample distance and redraw
    // the ghost.
    onWidthChanged(0);
}

// Places the camera from distance, rotation, X and Y. The boxes can send signals before the page
// is entered or after it is left, hence the test of mEntered; in the axis mode the limits decide
// instead.
void OrthoPhotoCameraPositionPage::alignCameraToPlaneCamBased()
{
    OgreCameraController* controller = mWizard->render().viewport().cameraController();
    if (!mEntered || !controller || mode() == OrthoPhotoReferenceMode::Axis)
        return;
    placeViewCamera(placement().poseFromPlane());
}

// Places the camera from the limits, in the axis mode only. While mInExtentUpdate is set some of
// the limits may still be old, so it waits for whoever set the flag to call it afterwards.
void OrthoPhotoCameraPositionPage::alignCameraToPlaneUVBased()
{
    RenderDocument& render = mWizard->render();
    OgreCameraController* controller = render.viewport().cameraController();
    const OgreScene* scene = render.ogreScene();
    if (!mEntered || !controller || !scene || mode() != OrthoPhotoReferenceMode::Axis || mInExtentUpdate)
        return;
    const OrthoViewPlacement::Pose pose = placement().poseOnExtent();
    render.viewport().activeViewport()->setOrthographicProjection();
    placeViewCamera(pose);
}

// Fills in the options and the view projection of a run. On false, reason holds a text for the
// user; the options and the matrix have been written all the same and must not be used.
bool OrthoPhotoCameraPositionPage::runOptions(OrthoPhotoOptions& options, Eigen::Matrix4d& vp, QString& reason) const
{
    const OrthoViewPlacement::Run run = placement().run();
    options = run.options;
    vp = run.viewProjection;
    if (!run.planeFound) {
        reason = tr("The reference plane cannot be computed from the chosen points.");
        return false;
    }
    if (!run.problem.empty()) {
        reason = QString::fromStdString(run.problem);
        return false;
    }
    return true;
}

// Element 0 is the height over the width, which callers multiply by a width in pixels; element 1
// is the diagonal, from which the ground sample distance is worked out.
Eigen::Vector2d OrthoPhotoCameraPositionPage::outputAspectAndDiagonal() const
{
    return placement().aspectAndDiagonal();
}

std::vector<Eigen::Vector3d> OrthoPhotoCameraPositionPage::ghostCorners() const { return placement().ghostCorners(); }

void OrthoPhotoCameraPositionPage::updateGhost()
{
    if (!mGhost)
        return;
    // Any other number than four means that there is no rectangle to draw; the ghost then keeps
    // its last shape.
    const std::vector<Eigen::Vector3d> corners = ghostCorners();
    if (corners.size() != 4)
        return;
    mGhost->setCorners({corners[0], corners[1], corners[2], corners[3]});
    mGhost->setColour(Ogre::ColourValue(0.35f, 0.75f, 0.25f, 1.0f));
    mGhost->setVisible(true);
    mGhost->update(true);
    mWizard->render().viewport().requestFrame();
}

// ---- Output size ----

void OrthoPhotoCameraPositionPage::onWidthChanged(int)
{
    const Eigen::Vector2d ad = outputAspectAndDiagonal();
    const double g = OrthoCameraPlacement::groundSampleDistance(ad(1), mWidth->value(), mHeight->value());
    // A result that is not positive is no distance, so the box keeps its value.
    if (g > 0) {
        // Without the blocker the new distance would call sizeOutputFromGsd, which would write
        // over the width or height that the user is just typing.
        const QSignalBlocker blocker(mGsd);
        mGsd->setValue(g);
    }
    updateGhost();
}

void OrthoPhotoCameraPositionPage::onHeightChanged(int) { onWidthChanged(0); }

// The reverse of onWidthChanged: keeps the ground sample distance and finds the pixel size that
// fits the extent. When no size can be worked out, the old one stays.
void OrthoPhotoCameraPositionPage::sizeOutputFromGsd()
{
    if (mInExtentUpdate)
        return;
    const Eigen::Vector2d ad = outputAspectAndDiagonal();
    int W = 0, H = 0;
    if (!OrthoCameraPlacement::outputSize(ad(1), ad(0), mGsd->value(), W, H))
        return;
    setOutputSize(W, H);
    updateGhost();
}

// Both blockers are needed, because a reported change would recompute the ground sample distance
// from the rounded pixel counts and shift the value the user entered. The boxes still clamp to 10
// and 65536.
void OrthoPhotoCameraPositionPage::setOutputSize(int width, int height)
{
    const QSignalBlocker a(mWidth), b(mHeight);
    mWidth->setValue(width);
    mHeight->setValue(height);
}

// Keeps each lower limit at least 0.00001 below its upper one. The box being edited gives way and
// its partner stays put.
void OrthoPhotoCameraPositionPage::onExtentOrderChanged()
{
    if (mInExtentUpdate)
        return;
    const double eps = 1e-5;
    // sender names the changed box only while the slot runs from a signal. Called directly it
    // would be null, and no branch below would match.
    QObject* source = sender();
    // The flag keeps this correction from entering the slot again. It also silences the other two
    // handlers, so they are called by hand once the value is right.
    const auto pull = [this](int index, double value) {
        mInExtentUpdate = true;
        mExtent[index]->setValue(value);
        mInExtentUpdate = false;
        alignCameraToPlaneUVBased();
        sizeOutputFromGsd();
    };
    // With 10 in the upper box, typing 12 in the lower one gives 12 > 9.99999, and the lower one
    // is set to 9.99999.
    if (source == mExtent[U0] && mExtent[U0]->value() > mExtent[U1]->value() - eps)
        pull(U0, mExtent[U1]->value() - eps);
    else if (source == mExtent[U1] && mExtent[U1]->value() < mExtent[U0]->value() + eps)
        pull(U1, mExtent[U0]->value() + eps);
    else if (source == mExtent[V0] && mExtent[V0]->value() > mExtent[V1]->value() - eps)
        pull(V0, mExtent[V1]->value() - eps);
    else if (source == mExtent[V1] && mExtent[V1]->value() < mExtent[V0]->value() + eps)
        pull(V1, mExtent[V0]->value() + eps);
}

// Writes the limits and the depth, but not the rotation. The signals are still sent, yet the three
// slots connected to the limits return while the flag is set, so the caller has to place the
// camera and size the output itself. The boxes round to five decimals: 1.234567 is kept as
// 1.23457.
void OrthoPhotoCameraPositionPage::setExtentQuietly(double u0, double u1, double v0, double v1, double depth)
{
    mInExtentUpdate = true;
    const double values[] = {u0, u1, v0, v1, depth};
    for (int i = 0; i < 5; ++i)
        mExtent[i]->setValue(values[i]);
    mInExtentUpdate = false;
}

// Proposes a ground sample distance from the first point cloud, and changes nothing if there is
// none or if no point has a usable camera.
void OrthoPhotoCameraPositionPage::estimateGroundSampleDistance()
{
    const QVector<WorkspacePointCloudPtr> clouds = mWizard->services().workspaceDocument().pointClouds();
    if (clouds.isEmpty() || !clouds.first()->getPointCloud())
        return;
    // Every sparse point's distance to each camera that sees it, over the
    // camera's focal length: on a worker, the window answering meanwhile.
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud = clouds.first()->getPointCloud();
    // The least single estimate, the sum of the mean estimates per point, and the number of points
    // that contributed one.
    struct Estimate {
        double minimum = std::numeric_limits<double>::max();
        double sum = 0;
        std::int64_t points = 0;
    };
    const auto estimated =
        JobRunner(mWizard->services(), tr("Estimating the ground sample distance...")).wait([cloud] {
            Estimate out;
            for (const DozuViD::Point* point : cloud->getPoints()) {
                // Points without three coordinates are left out, since head<3> below requires
                // them.
                if (!point || point->getPosition().size() < 3)
                    continue;
                const Eigen::Vector3d X = point->getPosition().col(0).head<3>();
                double pointSum = 0;
                int n = 0;
                for (const DozuViD::Camera* camera : point->getCameras()) {
                    if (!camera || !camera->getCalibration() || camera->getCenter().size() < 3)
                        continue;
                    const double fx = camera->getCalibration()->getK()(0, 0);
                    // Written as a negated comparison so that a focal length that is not a number
                    // is skipped along with zero and negative ones.
                    if (!(fx > 0))
                        continue;
                    // The size on the object that one pixel covers: 50 units away with a focal
                    // length of 2500 pixels is 50 / 2500 = 0.02 units.
                    const double e = (X - camera->getCenter().head<3>()).norm() / fx;
                    out.minimum = std::min(out.minimum, e);
                    pointSum += e;
                    ++n;
                }
                // Each point counts once, through the mean over its cameras, however many see it:
                // estimates of 0.02 and 0.04 add 0.03 to the sum.
                if (n > 0) {
                    out.sum += pointSum / n;
                    ++out.points;
                }
            }
            return out;
        });
    // Also keeps the division below from a count of zero.
    if (!estimated.value || estimated.value->points == 0)
        return;
    const double minimum = estimated.value->minimum, sum = estimated.value->sum;
    const std::int64_t points = estimated.value->points;
    // The finest single estimate becomes the lower bound, so the minimum goes in before the value.
    mGsd->setMinimum(std::max(minimum, 2.220446049250313e-16));
    // Twice the mean over the points: two points with means 0.02 and 0.04 give 2 * 0.06 / 2 =
    // 0.06. The change also resizes the output through sizeOutputFromGsd.
    mGsd->setValue(2 * sum / points);
}

// ---- Other controls ----

void OrthoPhotoCameraPositionPage::onResetToDefaultClicked()
{
    // Outside the axis mode each box that changes places the camera at once; setUpCamera below
    // then starts over from a newly computed frame.
    mDistance->setValue(40);
    mX->setValue(0);
    mY->setValue(0);
    mRotation->setValue(0);
    setUpCamera();
    // Released before the width and height are written below.
    mLocker->setLocked(false);
    if (mode() == OrthoPhotoReferenceMode::Axis) {
        {
            // As on entering the page, the width is set silently and the height does the
            // recomputing. Here the picture is 4000 pixels wide, so an aspect of 0.5 gives 2000
            // rows.
            const QSignalBlocker blocker(mWidth);
            mWidth->setValue(4000);
        }
        mHeight->setValue(std::max(10, static_cast<int>(outputAspectAndDiagonal()(0) * 4000)));
    } else {
        const Eigen::Vector2i window = renderWindowSize();
        {
            const QSignalBlocker blocker(mWidth);
            mWidth->setValue(std::max(window(0), 10));
        }
        mHeight->setValue(std::max(window(1), 10));
    }
}

// Takes the box around the control points chosen in a dialog and sets the limits from its corners,
// in the same way setUpCamera does with the measured box. A dismissed dialog changes nothing.
void OrthoPhotoCameraPositionPage::onSetLimitsFromControlPointsPressed()
{
    OrthoPhotoControlPointSelectionDialog dialog(mWizard->services().workspaceDocument().controlPoints(), this);
    if (!DialogRunner::run(mWizard->services().context(), dialog) || dialog.result() != QDialog::Accepted)
        return;
    const OrthoCameraPlacement::Extent e =
        OrthoCameraPlacement::extentOfBox(axis(), dialog.minCorner(), dialog.maxCorner());
    setLimits(e.u0, e.u1, e.v0, e.v1, e.depth);
}

// Starts the drawing only. The limits arrive later in onRubberBandMotionFinished, and the wizard
// returns through onToolDisabled, also when nothing was drawn.
void OrthoPhotoCameraPositionPage::onSetWithRubberBandClicked()
{
    const SelectionToolContext& viewTools = mWizard->services().viewTools();
    if (!viewTools.tools || !viewTools.view || mode() != OrthoPhotoReferenceMode::Axis)
        return;
    // The wizard makes way for the view while the rectangle is drawn; it
    // comes back when the tool ends.
    mWizard->showMinimized();
    // It only draws: Delete does not reach the selection from here.
    SelectionToolContext drawing = viewTools;
    drawing.selections = nullptr;
    auto* tool = new RubberBandTool(drawing, false);
    connect(tool, &RubberBandTool::motionFinished, this,
            &OrthoPhotoCameraPositionPage::onRubberBandMotionFinished);
    // Remembered before setTool, so that the end of this tool is recognised whenever it comes,
    // while a report about a tool it replaces does not match.
    mRubberBand = tool;
    viewTools.tools->setTool(tool);
}

void OrthoPhotoCameraPositionPage::onRubberBandMotionFinished(const RubberBand& band)
{
    // Clicks, and the empty band of the tool's end, leave the limits.
    if (!band.hasArea() || band.rays.size() != 4)
        return;
    // Asks the tool to end after one valid rectangle; its end then brings the wizard back. This
    // happens even if the plane below turns out to be unusable.
    if (mRubberBand && mRubberBand->control())
        mRubberBand->control()->requestToolFinish();
    const Eigen::MatrixXd points = placement().planePoints();
    // A plane cannot be fitted to fewer than three points or to points on one line; the limits
    // then stay as they are.
    if (points.cols() < 3 || VeskCore::Plane::isDegenerate(points))
        return;
    // The view is orthographic, so the rays through the corners are parallel and start at
    // different points. Their origins alone are enough to find the corners on the plane, and two
    // opposite ones fix the rectangle.
    VeskCore::Plane plane;
    plane.fit(points);
    // The top-right and bottom-left corners.
    const OrthoCameraPlacement::Extent e =
        OrthoCameraPlacement::extentOfCorners(axis(), plane, band.rays[1].origin, band.rays[3].origin);
    setLimits(e.u0, e.u1, e.v0, e.v1, e.depth);
}

void OrthoPhotoCameraPositionPage::onToolDisabled(Tool* tool)
{
    // The test for null matters: with no rubber band running both pointers would be null and
    // compare equal, and the wizard would be raised for nothing.
    if (!tool || tool != mRubberBand.data())
        return;
    mRubberBand = nullptr;
    mWizard->showNormal();
    mWizard->raise();
    mWizard->activateWindow();
}

// Sets all limits at once, for the dialog and the rubber band, then does the two steps that the
// quiet write has held back.
void OrthoPhotoCameraPositionPage::setLimits(double u0, double u1, double v0, double v1, double depth)
{
    // Limits that span no area along an axis of the plane: the least extent
    // the ordering rule allows.
    const double eps = 1e-5;
    // An upper limit that is equal to or below the lower one is raised, not swapped: 5 and 5
    // become 5 and 5.00001, and so do 5 and 3.
    setExtentQuietly(u0, std::max(u1, u0 + eps), v0, std::max(v1, v0 + eps), depth);
    alignCameraToPlaneUVBased();
    sizeOutputFromGsd();
}

// Shows the chosen mesh alone in the view. The constructor calls it too, before the page is
// entered, so it must not depend on what initializePage sets up.
void OrthoPhotoCameraPositionPage::onReferenceMeshChanged(int index)
{
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(mWizard->services().workspaceDocument(), false);
    if (mKind != OrthoPhotoKind::Orthophoto || index < 0 || index >= meshes.size())
        return;
    RenderDocument& render = mWizard->render();
    // A mesh that has no render object leaves the view as it is.
    if (StereoMeshRenderObject* object = render.scene().stereoMeshRenderObject(meshes[index].get()))
        render.showOnly(object);
    mWizard->setButtonText(QWizard::FinishButton, tr("Generate Orthophoto"));
    if (mExportDem)
        mExportDem->setEnabled(true);
}

void OrthoPhotoCameraPositionPage::onTextureSelectCamerasPressed()
{
    WorkspaceDocument& document = mWizard->services().workspaceDocument();
    CameraSelectionDialog dialog(document, mSelectedCameras, this);
    // Cancelling returns before the list is cleared, so the earlier choice survives.
    if (!DialogRunner::run(mWizard->services().context(), dialog))
        return;
    mSelectedCameras.clear();
    for (const WorkspaceCameraPtr& camera : dialog.selectedCameras())
        if (camera->getCamera())
            mSelectedCameras.push_back(camera->getCamera().get());
    const int all = getNumberOfCameras(document, false);
    const int n = static_cast<int>(mSelectedCameras.size());
    // An empty choice reads the same as a full one: 5 of 12 shows "5 cameras selected", while 0 or
    // 12 of 12 shows "All cameras Selected".
    mSelectedCamerasLabel->setText(n > 0 && n != all ? tr("%1 cameras selected").arg(n) : tr("All cameras Selected"));
}

void OrthoPhotoCameraPositionPage::showControlPointsAndDistances(bool show)
{
    // Control points and their distances are switched together by the one check box.
    DisplayOptions shown;
    shown.controlPoints = show;
    shown.controlDistances = show;
    mWizard->render().setDisplayOptions(shown);
}

// ---- The run ----

void OrthoPhotoCameraPositionPage::setRunning(bool running)
{
    // The button is off during a run; generateOrthophoto tests mBuilder as well, so a second run
    // cannot start by another way.
    if (QAbstractButton* finish = mWizard->button(QWizard::FinishButton))
        finish->setEnabled(!running);
}

// Checks the choices, asks for the file name, tests the geometry and the folder, and only then
// starts the job. Each early return leaves the page ready for another try; the outcome arrives in
// onOrthophotoBuilderFinished.
void OrthoPhotoCameraPositionPage::generateOrthophoto()
{
    if (mBuilder)
        return;
    const InterfaceServices& services = mWizard->services();
    // The box must be enabled as well as ticked, since a disabled box can still hold its tick.
    const bool dem =
        mKind == OrthoPhotoKind::Orthophoto && mExportDem && mExportDem->isEnabled() && mExportDem->isChecked();
    if (!mExportImage->isChecked() && !dem) {
        services.showWarningMessageBox(tr("Please select to export the orthophoto/orthomosaic and/or the dem file."),
                                       this);
        return;
    }
    VeskCore::Settings* settings = services.context().settings();
    // The orthophotos' own folder; before it had one, they shared the
    // screenshots' key, which a user's settings may still hold.
    QString folder;
    // The first key that yields a folder wins, so the old key counts only while the new one is
    // absent or empty.
    for (const char* key : {"Orthophoto", "Screenshot"})
        if (folder.isEmpty() && settings && settings->contains("Directories", key))
            folder = QString::fromStdString(settings->getString("Directories", key));
    const QString filters = QString("%1;;%2;;%3;;%4")
                                .arg(tr("GeoTiff Image ( *.tif *.tiff )"), tr("Png Image ( *.png ) "),
                                     tr("Jpeg Image ( *.jpg *.jpeg )"), tr("Bitmap Image (*.bmp )"));
    QString selected = tr("GeoTiff Image ( *.tif *.tiff )");
    const QString chosen =
        services.context().prompts().chooseSaveFileOfType(tr("Select a file"), folder, filters, &selected);
    if (chosen.isEmpty())
        return;
    // Gives the name the suffix of the chosen file type. If the prompt does not report a type, the
    // whole filter list is passed instead.
    mFileName = OrthoPhotoOutputFiles::withFilterSuffix(chosen, selected.isEmpty() ? filters : selected);
    if (settings)
        settings->setValue("Directories", "Orthophoto", toEnginePath(QFileInfo(mFileName).absolutePath()));

    OrthoPhotoOptions options;
    Eigen::Matrix4d vp;
    QString reason;
    // Has to come before the folder check, which needs the output width and height found here.
    if (!runOptions(options, vp, reason)) {
        services.showErrorMessageBox(reason, this);
        return;
    }
    // A folder that cannot take the files fails before the run.
    reason = OrthoPhotoOutputFiles::checkFolder(mFileName, options.outputWidth, options.outputHeight,
                                                mExportImage->isChecked(), dem);
    if (!reason.isEmpty()) {
        services.showErrorMessageBox(reason, this);
        return;
    }
    WorkspaceDocument& document = services.workspaceDocument();
    std::shared_ptr<OrthoPhotoBuilder> builder;
    // An orthomosaic is built from the first point cloud, an orthophoto from the mesh selected in
    // the combo box. Without its source the run ends here with a message.
    if (mKind == OrthoPhotoKind::Orthomosaic) {
        const QVector<WorkspacePointCloudPtr> clouds = document.pointClouds();
        if (clouds.isEmpty()) {
            services.showErrorMessageBox(tr("Invalid output type"), this);
            return;
        }
        builder = std::make_shared<OrthoPhotoBuilder>(options, clouds.first(), mSelectedCameras, settings);
    } else {
        const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(document, false);
        const int index = mReference ? mReference->currentIndex() : -1;
        if (index < 0 || index >= meshes.size()) {
            services.showErrorMessageBox(tr("Invalid output type"), this);
            return;
        }
        builder = std::make_shared<OrthoPhotoBuilder>(options, meshes[index], mSelectedCameras, settings);
    }
    VeskCore::logLine("Starting Orthophoto generation...");
    mOutcome->setText(tr("Generating..."));
    setRunning(true);
    // Set before the job starts, because the finish handler ignores a result while this is null.
    // The job holds its own shared pointer, so the builder lives as long as the worker needs it.
    mBuilder = builder;
    // The display's Pause and Resume hold the run between its steps through
    // the job's control, Abort through its cancel flag.
    JobRunner(services, tr("Computing Orthophoto"))
        .abortable()
        .withStages()
        .start(
            this, [builder](VeskCore::JobControl& control) { return builder->run(control); },
            [this](VeskCore::JobResult<VeskCore::RunSummary> result) { onOrthophotoBuilderFinished(result); });
}

// Handles the three ways a run can end. Cancelled and failed runs, and files that could not be
// written, leave the wizard open for another try; only complete success accepts it.
void OrthoPhotoCameraPositionPage::onOrthophotoBuilderFinished(const VeskCore::JobResult<VeskCore::RunSummary>& result)
{
    if (!mBuilder)
        return;
    // Moving leaves mBuilder null, so a new run may start and the destructor has nothing to wait
    // for. The local pointer keeps the result alive until the files are written.
    const std::shared_ptr<OrthoPhotoBuilder> builder = std::move(mBuilder);
    setRunning(false);
    const InterfaceServices& services = mWizard->services();
    const QString summary = QString::fromStdString(builder->summary().line());
    VeskCore::logLine(summary.toStdString());
    // Tested before failure, because an aborted run is not completed either and would otherwise be
    // reported as an error.
    if (result.cancelled() || builder->isAborted()) {
        mOutcome->setText(summary);
        services.showErrorMessageBox(tr("Orthophoto generation was canceled."), this);
        return;
    }
    if (!result.succeeded() || !builder->isCompleted()) {
        mOutcome->setText(summary);
        services.showErrorMessageBox(
            tr("The orthophoto was not generated: %1").arg(QString::fromStdString(result.error())) + "\n" + summary,
            this);
        return;
    }
    VeskCore::logLine("Orthophoto generation finished");

    OrthoPhotoOutputFiles::Request request;
    request.fileName = mFileName;
    request.exportImage = mExportImage->isChecked();
    request.exportWorldFile = mExportWorld->isEnabled() && mExportWorld->isChecked();
    request.exportDem =
        mKind == OrthoPhotoKind::Orthophoto && mExportDem && mExportDem->isEnabled() && mExportDem->isChecked();
    // Stays 0 for an orthomosaic, which has no combo box. Otherwise it becomes the position of the
    // selected text in the table of axis names.
    request.elevationAxis = 0;
    if (mElevationAxis)
        for (int i = 0; i < 6; ++i)
            if (mElevationAxis->currentText() == kOrthoPhotoAxisTexts[i])
                request.elevationAxis = i;
    // Taken from the builder's options, that is, the geometry the picture was really computed
    // with, and not from the boxes as they stand now.
    request.pixelToWorld = OrthoCameraPlacement::pixelToWorld(builder->options());
    request.coordinateSystem = services.workspaceDocument().projectionMethod();
    // The files are written on a worker; the window keeps answering.
    const OrthoPhotoBuilder& built = *builder;
    // Capturing by reference works because wait returns only after the job has ended, while the
    // builder and the request are still in scope.
    const auto written = JobRunner(services, tr("Writing the orthophoto files..."))
                             .wait([&built, &request] { return OrthoPhotoOutputFiles::write(built, request); });
    OrthoPhotoOutputFiles::Outcome outcome;
    // A writer that ended without a result is turned into an error entry, so one report below
    // covers both kinds of failure.
    if (written.value)
        outcome = *written.value;
    else
        outcome.errors << QString::fromStdString(written.error());
    for (const QString& file : outcome.written)
        VeskCore::logLine("Written ", file.toStdString());
    if (!outcome.succeeded()) {
        mOutcome->setText(summary + "\n" + outcome.errors.join("\n"));
        services.showErrorMessageBox(tr("Some files could not be written:") + "\n" + outcome.errors.join("\n"),
                                     this);
        return;
    }
    mOutcome->setText(summary);
    services.showInfoMessageBox(summary + "\n" + tr("Written:") + "\n" + outcome.written.join("\n"), this);
    if (request.exportDem) {
        // The elevation model in the viewer, beside the main window.
        auto* viewer = new DEMViewerDialog(services, services.window());
        // The viewer outlives this page and deletes itself when closed; no pointer to it is kept.
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        // The model is opened first, since the orthophoto, the world file and the curves are all
        // laid over it.
        viewer->openFile(OrthoPhotoOutputFiles::demFileName(mFileName));
        if (request.exportImage)
            viewer->loadOrthophoto(mFileName);
        const QString world = OrthoPhotoOutputFiles::worldFileName(mFileName);
        if (request.exportWorldFile && QFileInfo::exists(world))
            viewer->loadWorldFile(world);
        // The project's drawings are projected with the options of this run, so that they fall on
        // the matching pixels of the model. Without any drawing no curves are handed over.
        const QVector<WorkspaceDrawingElementPtr> drawings = services.workspaceDocument().drawingElements();
        if (!drawings.isEmpty())
            viewer->setLevelCurves(collectDrawingPolylines(builder->options(), drawings));
    }
    emit completeChanged();
    // Accepting also triggers cleanupPage through the connection made in the constructor, which
    // frees the view and saves the settings.
    mWizard->accept();
}

// ---- Settings ----

void OrthoPhotoCameraPositionPage::saveSettings()
{
    VeskCore::Settings* settings = mWizard->services().context().settings();
    if (!settings)
        return;
    // Builds a text from all camera centres, whose hash is stored with the settings to tie them to
    // this set of cameras. The order of the cameras and the number format both affect the hash, so
    // changing either makes settings saved earlier stop matching.
    QByteArray centres;
    for (const WorkspaceCameraPtr& camera : mWizard->services().workspaceDocument().getCameras(false))
        if (camera->getCamera() && camera->getCamera()->getCenter().size() >= 3) {
            const Eigen::VectorXd& c = camera->getCamera()->getCenter();
            char text[96];
            // %g keeps six significant digits, and the numbers follow each other directly: (1.5,
            // 2, -3) becomes "1.52-3". Three such numbers take at most 39 characters, well within
            // the buffer.
            std::snprintf(text, sizeof text, "%g%g%g", c(0), c(1), c(2));
            centres += text;
        }
    // The ground sample distance is passed separately because entryValues does not carry it.
    OrthoPhotoPageSettings saved(entryValues(), mGsd->value());
    saved.workspaceSha = QCryptographicHash::hash(centres, QCryptographicHash::Sha256).toHex().toStdString();
    saved.write(*settings);
}
