/*
 * Turns a rectangle, a height range and a step into section planes, previews them and cuts the
 * chosen mesh with them. The spin boxes hold the state: typed values and gizmo drags both end in
 * onValueChanged(), which rebuilds mTrack, places the gizmo and redraws the ghost. showEvent()
 * fills the boxes from the project and sets up the view objects, and hideEvent() takes them down.
 * accept() works on mTrack as it stands, so the cut uses the planes the preview was given.
 */
#include "Interface/Tools/LevelCurvesDialog.h"

#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "Interface/Common/SelectionToolSnapshot.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/SectionTargets.h"
#include "InterfaceCore/Measurements/LevelCurves.h"
#include "Output/MeshSection.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/SectionsRenderObject.h"
#include "Rendering/TransformsGizmo.h"
#include "Rendering/TransformsRenderTool.h"

#include <OgreColourValue.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Math/AABB.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/UpAxis.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

QDoubleSpinBox* levelBox(double minimum, const char* name, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, 1e8);
    box->setSingleStep(0.1);
    // Values set from code are rounded to thousandths as well, so a box may read back slightly
    // different from what was put in.
    box->setDecimals(3);
    return box;
}

} // namespace

LevelCurvesDialog::LevelCurvesDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mBefore(new SelectionToolSnapshot(services, this))
{
    setObjectName("Interface/LevelCurvesDialog");
    setWindowTitle(tr("Contour Lines"));
    mRender = services.renderDocument();
    // A document without an Ogre scene is treated as none, so the methods below can test mRender
    // alone before using ogreScene().
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    mTarget = new QComboBox(this);
    grid->addWidget(new QLabel(tr("Target Object:"), this), 0, 0, 1, 2);
    grid->addWidget(mTarget, 0, 2, 1, 2);
    mU0 = levelBox(-1e8, "U0", this);
    mV0 = levelBox(-1e8, "V0", this);
    mU1 = levelBox(-1e8, "U1", this);
    mV1 = levelBox(-1e8, "V1", this);
    mMin = levelBox(-1e8, "Min", this);
    mMax = levelBox(-1e8, "Max", this);
    mDepth = levelBox(1e-7, "Depth", this);
    mStep = levelBox(1e-7, "Step", this);
    mSections = new QSpinBox(this);
    mSections->setObjectName("Sections");
    mSections->setRange(LevelCurves::kMinSections, LevelCurves::kMaxSections);
    const auto row = [&](int r, const QString& a, QWidget* fa, const QString& b, QWidget* fb) {
        grid->addWidget(new QLabel(a, this), r, 0);
        grid->addWidget(fa, r, 1);
        if (fb) {
            grid->addWidget(new QLabel(b, this), r, 2);
            grid->addWidget(fb, r, 3);
        }
    };
    row(1, "U0", mU0, "V0", mV0);
    row(2, "U1", mU1, "V1", mV1);
    row(3, tr("Min:"), mMin, tr("Max:"), mMax);
    row(4, tr("Sections:"), mSections, tr("Depth:"), mDepth);
    row(5, tr("Step:"), mStep, QString(), nullptr);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(mButtons, 6, 2, 1, 2);
    grid->setColumnStretch(0, 30);
    grid->setColumnStretch(1, 70);
    grid->setColumnStretch(2, 30);
    grid->setColumnStretch(3, 70);

    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    // Connected before onValueChanged() below: Qt calls slots in the order of connection, so the
    // count is already right when the track is rebuilt from it.
    connect(mMin, changed, this, &LevelCurvesDialog::updateSectionsCount);
    connect(mMax, changed, this, &LevelCurvesDialog::updateSectionsCount);
    for (QDoubleSpinBox* box : {mU0, mV0, mU1, mV1, mMin, mMax, mDepth})
        connect(box, changed, this, &LevelCurvesDialog::onValueChanged);
    // Step and count are kept out of the loop above because each one adjusts the other before the
    // track is rebuilt.
    connect(mStep, changed, this, &LevelCurvesDialog::onStepChanged);
    connect(mSections, QOverload<int>::of(&QSpinBox::valueChanged), this, &LevelCurvesDialog::onSectionCountChanged);
    connect(mTarget, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LevelCurvesDialog::onTargetObjectChanged);
    connect(mButtons, &QDialogButtonBox::accepted, this, &LevelCurvesDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &LevelCurvesDialog::reject);
}

LevelCurvesDialog::~LevelCurvesDialog()
{
    // A hide sent by the base class destructor no longer reaches this class's hideEvent(), so the
    // view objects are removed here too.
    releaseGizmo();
    mGhost.remove();
}

QDoubleSpinBox* LevelCurvesDialog::field(Field which) const
{
    // The order must match the Field enum, whose value is the index: Field::Min is 4 and picks
    // mMin.
    QDoubleSpinBox* const fields[] = {mU0, mV0, mU1, mV1, mMin, mMax, mDepth, mStep};
    return fields[int(which)];
}

void LevelCurvesDialog::updateTrack()
{
    LevelCurves::Limits limits{mU0->value(), mV0->value(), mU1->value(), mV1->value(), mMin->value(), mMax->value()};
    mTrack = LevelCurves::track(limits, mStep->value(), mSections->value(), mDepth->value(), mUpAxis);
}

void LevelCurvesDialog::updateGhost()
{
    if (!mGhost)
        return;
    mGhost->setSections(mTrack);
    mGhost->setColour(Ogre::ColourValue(0.2f, 0.4f, 0.9f, 0.6f));
    mGhost->update(true);
}

void LevelCurvesDialog::onValueChanged()
{
    // The track comes first because updateGhost() draws mTrack; placeGizmo() reads the spin boxes
    // directly.
    updateTrack();
    placeGizmo();
    updateGhost();
}

void LevelCurvesDialog::limitsBox(Eigen::Vector3d& centre, Eigen::Vector3d& extents) const
{
    int u = 0, v = 1;
    Eigen::Vector3d n, ua, va;
    LevelCurves::axes(mUpAxis, u, v, n, ua, va);
    // u and v are the world axes of the rectangle as given by axes(), and up is the height axis: 1
    // for Y, otherwise 2. The three vectors are filled by the same call but not needed here.
    const int up = mUpAxis == 1 ? 1 : 2;
    centre(u) = (mU0->value() + mU1->value()) / 2;
    centre(v) = (mV0->value() + mV1->value()) / 2;
    centre(up) = (mMin->value() + mMax->value()) / 2;
    // The absolute value accepts limits entered in reverse: U0 = 4 and U1 = -2 give centre 1 and
    // extent 6.
    extents(u) = std::abs(mU1->value() - mU0->value());
    extents(v) = std::abs(mV1->value() - mV0->value());
    extents(up) = std::abs(mMax->value() - mMin->value());
}

void LevelCurvesDialog::createGizmo()
{
    // The gizmo becomes a sibling of the ghost's node, so the ghost has to be added first. Without
    // that node no gizmo is made, and an existing gizmo is kept.
    Ogre::SceneNode* parent = mGhost && mGhost->sceneNode() ? mGhost->sceneNode()->getParentSceneNode() : nullptr;
    if (!mRender || !parent || mGizmo)
        return;
    // Move and resize; the planes stay perpendicular to the up axis.
    ViewGizmo::Shape shape;
    shape.transforms = TransformsGizmo::Translation | TransformsGizmo::Scale;
    mGizmo.installOnChild(mRender, parent, shape, this, [this] { applyGizmoChange(); });
}

void LevelCurvesDialog::releaseGizmo() { mGizmo.release(); }

void LevelCurvesDialog::placeGizmo()
{
    if (!mGizmo || !mRender || mPlacingGizmo)
        return;
    // Placing signals as a drag does: not taken as one.
    mPlacingGizmo = true;
    Eigen::Vector3d centre, extents;
    limitsBox(centre, extents);
    const double scale = mRender->ogreScene()->renderFrame().workspaceScale();
    // The size is scaled to the render frame while the position below is just shifted by its
    // origin; applyGizmoChange() reverses exactly this. The lower bound keeps a flat box from
    // giving a zero size.
    mGizmo->setSize((extents * scale).cwiseMax(1e-6));
    mGizmo->setTargetPosition(centre - mRender->ogreScene()->renderFrame().origin());
    mGizmo->setTargetOrientation(Eigen::Matrix3d::Identity());
    mPlacingGizmo = false;
}

void LevelCurvesDialog::applyGizmoChange()
{
    if (!mGizmo || !mRender || mPlacingGizmo)
        return;
    const RenderFrame& frame = mRender->ogreScene()->renderFrame();
    const Eigen::Vector3d centre = frame.origin() + mGizmo->targetPosition();
    // Guards the division below against a zero or negative scale. With scale 0.5, a gizmo size of
    // 3 gives a half extent of 3, that is a full extent of 6.
    const double scale = frame.workspaceScale() > 0 ? frame.workspaceScale() : 1.0;
    const Eigen::Vector3d half = mGizmo->size() / (2.0 * scale);
    int u = 0, v = 1;
    Eigen::Vector3d n, ua, va;
    LevelCurves::axes(mUpAxis, u, v, n, ua, va);
    const int up = mUpAxis == 1 ? 1 : 2;
    {
        // The six limits must change together. Unblocked, the first setValue() would run
        // onValueChanged() and place the gizmo from a mixture of old and new limits in the middle
        // of a drag.
        const QSignalBlocker a(mU0), b(mU1), c(mV0), d(mV1), e(mMin), f(mMax);
        mU0->setValue(centre(u) - half(u));
        mU1->setValue(centre(u) + half(u));
        mV0->setValue(centre(v) - half(v));
        mV1->setValue(centre(v) + half(v));
        mMin->setValue(centre(up) - half(up));
        mMax->setValue(centre(up) + half(up));
    }
    // A step a little over the spacing keeps the count of planes.
    mStep->setValue(std::abs(mMax->value() - mMin->value()) / std::max(1, mSections->value()) * 1.1);
    // A step whose rounded value is unchanged sends no signal, as can happen when the box is moved
    // without resizing. The limits were set silently, so the track is rebuilt here.
    onValueChanged();
}

void LevelCurvesDialog::updateSectionsCount()
{
    // Without the block the new count would enter onSectionCountChanged() and overwrite the step
    // it was computed from. The spin box also clamps the count to its range.
    const QSignalBlocker block(mSections);
    mSections->setValue(LevelCurves::sectionCount(mMin->value(), mMax->value(), mStep->value()));
}

void LevelCurvesDialog::onStepChanged(double step)
{
    mDepth->setValue(LevelCurves::depthForStep(step));
    // A changed depth has already rebuilt the track, but with the old count. The count is
    // corrected here and the track rebuilt once more.
    updateSectionsCount();
    onValueChanged();
}

void LevelCurvesDialog::onSectionCountChanged(int count)
{
    // A changed step runs onStepChanged(), which sets the depth and computes the count again from
    // the step. The call below covers a step that stays the same and sends no signal.
    mStep->setValue(LevelCurves::stepForCount(mMin->value(), mMax->value(), count));
    onValueChanged();
}

void LevelCurvesDialog::onTargetObjectChanged(int) { SectionTargets::showOnlyCurrent(mServices, *mTarget); }

void LevelCurvesDialog::showEvent(QShowEvent* event)
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    {
        // Filling the list would otherwise switch the view for items that are current just in
        // passing. The last argument lists dense clouds if a drawing window is plugged in.
        const QSignalBlocker block(mTarget);
        SectionTargets::fill(*mTarget, document, static_cast<bool>(mCloudDrawing));
    }
    mTarget->setCurrentIndex(mTarget->count() - 1);
    // Called directly because setCurrentIndex() sends nothing when the last entry is already
    // current. An empty list gives index -1.
    onTargetObjectChanged(mTarget->currentIndex());
    mGhost.add(mRender);
    createGizmo();
    mUpAxis = isUpAxisY(mServices.context().settings()) ? 1 : 2;

    // The project's box, each axis at least a fifth of the largest extent.
    const VeskCore::AABB box = boundingBox(document);
    Eigen::Vector3d low(box.min(0), box.min(1), box.min(2)), high(box.max(0), box.max(1), box.max(2));
    // Keeps a flat project from giving an empty range. Extents of 10, 8 and 1 give w = 2, so a
    // third axis running from 0 to 1 is widened about its centre 0.5 to run from -0.5 to 1.5.
    const double w = (high - low).maxCoeff() / 5;
    for (int a = 0; a < 3; ++a)
        if (high(a) - low(a) < w) {
            const double c = (low(a) + high(a)) / 2;
            low(a) = c - w / 2;
            high(a) = c + w / 2;
        }
    int u = 0, v = 1;
    Eigen::Vector3d n, ua, va;
    LevelCurves::axes(mUpAxis, u, v, n, ua, va);
    const int up = mUpAxis == 1 ? 1 : 2;
    mU0->setValue(low(u));
    mU1->setValue(high(u));
    mV0->setValue(low(v));
    mV1->setValue(high(v));
    // Round levels by default: a round step giving four intervals or more,
    // the levels on its multiples inside the box.
    const double step = LevelCurves::roundStep(std::abs(high(up) - low(up)) / 4);
    double first = low(up), last = high(up);
    LevelCurves::roundLevels(low(up), high(up), step, first, last);
    {
        // Unblocked, a new minimum would compute the count against the old step, and a new step
        // would start its own round of updates. The three calls after this block do that work
        // once, with the final values.
        const QSignalBlocker a(mMin), b(mMax), c(mStep);
        mMin->setValue(first);
        mMax->setValue(last);
        mStep->setValue(step);
    }
    mDepth->setValue(LevelCurves::depthForStep(mStep->value()));
    updateSectionsCount();
    onValueChanged();
    // While the window shows, the view is its own: the menu bar and the
    // editing tool bars are off.
    mServices.setShellEnabled(false, InterfaceServices::ShellLock::EditingBars);
    QDialog::showEvent(event);
}

void LevelCurvesDialog::hideEvent(QHideEvent* event)
{
    // Accepting, cancelling and closing end in a hide, so the shell is unlocked here and not in
    // each of them.
    mServices.setShellEnabled(true, InterfaceServices::ShellLock::EditingBars);
    releaseGizmo();
    mGhost.remove();
    QDialog::hideEvent(event);
}

void LevelCurvesDialog::reject()
{
    // The snapshot was made in the constructor, before showEvent() switched the view to the
    // target. accept() does not go back to it.
    mBefore->restore();
    QDialog::reject();
}

void LevelCurvesDialog::accept()
{
    const WorkspaceObject element = mTarget->currentData().value<WorkspaceObject>();
    if (element.isStereoPointCloud() && mCloudDrawing) {
        // The drawing window computes, edits and imports the curves.
        mCloudDrawing(*this, mButtons->button(QDialogButtonBox::Ok), mTarget->currentText(), mTrack);
        // Returns without closing, so the dialog stays open along with the drawing window.
        return;
    }
    // A mesh or a textured mesh is cut, on copies of its geometry made in
    // the job (the job holds the engine object).
    using Geometry = std::function<void(std::vector<double>&, std::vector<std::uint32_t>&)>;
    // Gives back a function instead of the data, so the copying happens when the job calls it and
    // not in this method. The generic parameter serves both mesh kinds.
    const auto copyOf = [](const auto& engine) -> Geometry {
        return [engine](std::vector<double>& vertices, std::vector<std::uint32_t>& triangles) {
            vertices.assign(engine->vertices().data(), engine->vertices().data() + engine->vertices().size());
            triangles.assign(engine->triangles().data(), engine->triangles().data() + engine->triangles().size());
        };
    };
    // Stays empty if the chosen element is of another kind or has no engine mesh; OK then does
    // nothing and the dialog remains open.
    Geometry geometry;
    if (element.isStereoMesh() && element.toStereoMesh()->getStereoMesh())
        geometry = copyOf(element.toStereoMesh()->getStereoMesh());
    else if (element.isStereoTexturedMesh() && element.toStereoTexturedMesh()->getStereoTexturedMesh())
        geometry = copyOf(element.toStereoTexturedMesh()->getStereoTexturedMesh());
    else
        return;
    // One copy serves both the job and the drawings made below, so the polylines are matched with
    // the planes that produced them even if mTrack changes meanwhile.
    const std::vector<SectionPlane> planes = mTrack;
    // What the cut throws (memory exhausted) is reported and nothing is
    // added.
    const JobRunner runner = JobRunner(mServices, tr("Computing Polylines")).abortable();
    const auto cuts = runner.wait([planes, geometry] {
        std::vector<double> vertices;
        std::vector<std::uint32_t> triangles;
        geometry(vertices, triangles);
        return computeMeshSections(planes, vertices, triangles);
    });
    // After a reported failure the dialog stays open with its values, ready for another attempt.
    if (runner.reportFailure(cuts, tr("The contour lines were not computed"), this))
        return;
    // With a null command nothing is pushed and no undo step appears, yet the dialog still closes
    // as accepted.
    if (UndoCommand* command = LevelCurves::addCommand(LevelCurves::drawings(planes, cuts.value->polylines)))
        mServices.workspaceDocument().pushCommand(command);
    QDialog::accept();
}

void LevelCurvesDialog::open(const InterfaceServices& services, CloudDrawing drawing)
{
    auto* dialog = new LevelCurvesDialog(services, services.window());
    // Has to precede show(), because showEvent() looks at the drawing function to decide whether
    // dense clouds are listed.
    dialog->setCloudDrawing(std::move(drawing));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
