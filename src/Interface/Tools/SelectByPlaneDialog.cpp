/*
 * Turns a plane, typed as numbers or dragged in the 3-D view, into a selection of the items above
 * it. Both ways of editing end in the two coordinate widgets, from which origin() and normal()
 * read the plane. An edit there places the ghost again and restarts a single-shot timer, whose
 * timeout recomputes the selection. The update gathers the shown elements on this thread, tests
 * their items in a job and installs the result unless a later run has begun. Showing the dialog
 * builds the ghost and sets mPlaced, without which an update does nothing.
 */
#include "Interface/Tools/SelectByPlaneDialog.h"
#include "Rendering/RenderDocument/RenderScene.h"


#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <Eigen/Geometry>

#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Commands/StereoTexturedMeshSelection.h"
#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/SelectionToolSnapshot.h"
#include "Interface/Tools/PlaneGhostGizmo.h"
#include "InterfaceCore/SelectionCriteria.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "VeskCore/Math/AABB.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

SelectByPlaneDialog::SelectByPlaneDialog(const SelectionToolContext& context, const InterfaceServices& services,
                                         QWidget* parent)
    : QDialog(parent), mContext(context), mServices(services), mRender(context.renderDocument),
      mBefore(new SelectionToolSnapshot(context, this))
{
    setWindowTitle(tr("Select by plane"));
    mPosition = new CoordinatesWidget(this);
    mOrientation = new CoordinatesWidget(this);
    for (CoordinatesWidget* w : {mPosition, mOrientation}) {
        w->setRange(Eigen::Vector3d::Constant(-1e8), Eigen::Vector3d::Constant(1e8));
        w->setDecimals(4);
    }
    mOrientation->setLabels(QString::fromUtf8("\u03b1"), QString::fromUtf8("\u03b2"), QString::fromUtf8("\u03b3"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Starting a running timer again puts its end back, so a drag that changes the plane every 50
    // ms leads to one update after the drag, not one per step.
    mTimer = new QTimer(this);
    mTimer->setInterval(200);
    mTimer->setSingleShot(true);
    mPlaneView = new PlaneGhostGizmo(mRender, "StereoMeshPlaneEditGhost", this);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(mPosition);
    layout->addWidget(mOrientation);
    layout->addStretch(100);
    auto* row = new QHBoxLayout;
    row->addWidget(buttons, 0, Qt::AlignRight);
    layout->addLayout(row);

    connect(mPosition, &CoordinatesWidget::valueChanged, this, &SelectByPlaneDialog::onPlaneEdited);
    connect(mOrientation, &CoordinatesWidget::valueChanged, this, &SelectByPlaneDialog::onPlaneEdited);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mPlaneView, &PlaneGhostGizmo::moved, this, &SelectByPlaneDialog::applyGizmoTransform);
    connect(mTimer, &QTimer::timeout, this, &SelectByPlaneDialog::updateSelection);
    // The set of shown elements is read afresh in updateSelection, so the signal's arguments are
    // not needed and Qt drops them.
    if (mContext.renderDocument)
        connect(mContext.renderDocument,
                QOverload<AbstractRenderObject*, bool>::of(&RenderDocument::visibilityChanged), this,
                &SelectByPlaneDialog::updateSelection);
}

SelectByPlaneDialog::~SelectByPlaneDialog() = default;

void SelectByPlaneDialog::accept()
{
    // An edit made less than 200 ms ago has not reached the selection yet. It is applied now, or
    // OK would keep the result of the previous plane. The update waits for a job and the dialog
    // may be deleted meanwhile, so no member is touched before the pointer is checked.
    if (mTimer->isActive()) {
        mTimer->stop();
        const QPointer<SelectByPlaneDialog> alive(this);
        updateSelection();
        if (!alive)
            return;
    }
    // Closed, it follows no later change of the view (it is deleted on a
    // later turn of the event loop).
    mPlaced = false;
    QDialog::accept();
}

void SelectByPlaneDialog::reject()
{
    mTimer->stop();
    // Cleared before restore(), which can show or hide elements: the visibility signal would
    // otherwise run updateSelection and replace the selection just given back.
    mPlaced = false;
    mBefore->restore();
    QDialog::reject();
}

SectionsRenderObject* SelectByPlaneDialog::ghost() const { return mPlaneView->ghost(); }

Eigen::Vector3d SelectByPlaneDialog::origin() const { return mPosition->value(); }

Eigen::Vector3d SelectByPlaneDialog::normal() const
{
    // The plane's own normal is +Z, turned by the three angles. With all angles at 0 it is (0, 0,
    // 1), so the items with a greater z than the origin are taken. A rotation keeps the length, so
    // the result stays a unit vector.
    return SelectionCriteria::planeRotation(mOrientation->value()) * Eigen::Vector3d::UnitZ();
}

void SelectByPlaneDialog::onPlaneEdited()
{
    // The ghost gets the same rotation that normal() uses, so what is drawn and what is tested
    // stay the same plane.
    mPlaneView->place(origin(), SelectionCriteria::planeRotation(mOrientation->value()));
    mTimer->start();
}

void SelectByPlaneDialog::applyGizmoTransform(const Eigen::Vector3d& origin, const Eigen::Matrix3d& turn)
{
    // The gizmo reports a turn relative to the present orientation. Multiplied on the left, it
    // acts after the rotation already held; from angles of 0 the result is the turn alone.
    const Eigen::Vector3d angles =
        SelectionCriteria::planeAngles(turn * SelectionCriteria::planeRotation(mOrientation->value()));
    mPosition->setValue(origin);
    mOrientation->setValue(angles);
}

void SelectByPlaneDialog::updateSelection()
{
    // The timer, accept() and visibility changes all lead here. Before the first show and after OK
    // or Cancel mPlaced is false, and such calls end at once.
    if (!mContext.isComplete() || !mPlaced)
        return;
    const Eigen::Vector3d p0 = origin(), n = normal();
    const auto shown = [this](const WorkspaceObject& element) {
        const AbstractRenderObject* object = mContext.renderDocument->scene().renderObject(element);
        return object && mContext.renderDocument->scene().isRenderObjectVisible(object);
    };
    // The shown elements are taken here (each test holds its element's
    // engine object); every item is tested in a job while this thread waits.
    using Mask = std::vector<std::uint8_t>;
    using Part = VeskCore::Pointer0<Selection>;
    // Per element: its items' test, and its part of the selection.
    std::vector<std::pair<std::function<Mask()>, std::function<Part(const Mask&)>>> parts;
    // The first function of each pair runs in the job and captures the engine object and the plane
    // by value, so it reads no widget. The second runs back on this thread and wraps the mask for
    // its workspace element.
    for (const auto& cloud : getStereoPointClouds(*mContext.document, true)) {
        const auto engine = cloud->getStereoPointCloud();
        if (!engine || !shown(WorkspaceObject(cloud)))
            continue;
        parts.emplace_back(
            [engine, p0, n] {
                // The mask covers the cloud's own points first, then the densification points.
                // With 3 and 2 of them it has 5 entries, and the extra points are entries 3 and 4.
                Mask mask =
                    SelectionCriteria::abovePlane(engine->positions().data(), engine->positions().cols(), p0, n);
                const Eigen::Matrix3Xd extra = engine->densificationPositions().toMatrix();
                const Mask more = SelectionCriteria::abovePlane(extra.data(), extra.cols(), p0, n);
                mask.insert(mask.end(), more.begin(), more.end());
                return mask;
            },
            [cloud](const Mask& mask) { return Part(new StereoPointCloudSelection(cloud, mask)); });
    }
    for (const auto& mesh : getStereoMeshes(*mContext.document, true)) {
        const auto engine = mesh->getStereoMesh();
        if (!engine || !shown(WorkspaceObject(mesh)))
            continue;
        parts.emplace_back(
            [engine, p0, n] {
                return SelectionCriteria::abovePlane(engine->vertices().data(), engine->vertices().cols(), p0, n);
            },
            [mesh](const Mask& mask) { return Part(new StereoMeshSelection(mesh, mask)); });
    }
    for (const auto& mesh : mContext.document->stereoTexturedMeshes()) {
        const auto engine = mesh->getStereoTexturedMesh();
        // The test gets a bare pointer and a column count, so a vertex matrix without exactly
        // three rows would be read out of step; it is skipped.
        if (!engine || !shown(WorkspaceObject(mesh)) || engine->vertices().rows() != 3)
            continue;
        parts.emplace_back(
            [engine, p0, n] {
                return SelectionCriteria::abovePlane(engine->vertices().data(), engine->vertices().cols(), p0, n);
            },
            [mesh](const Mask& mask) { return Part(new StereoTexturedMeshSelection(mesh, mask)); });
    }
    // Numbers this run. If an element is hidden while run 1 waits, run 2 starts inside that wait;
    // back in run 1, mRuns is 2 and its older result is dropped.
    const int run = ++mRuns;
    // The wait turns the event loop, where a closed window may be deleted.
    const QPointer<SelectByPlaneDialog> alive(this);
    auto masks = JobRunner(mServices, windowTitle()).inCallersProgress().wait([&parts] {
        std::vector<Mask> out;
        for (const auto& part : parts)
            out.push_back(part.first());
        return out;
    });
    // A later change ran its own update meanwhile.
    if (!alive || !masks.value || run != mRuns)
        return;
    // Masks come back in the order of parts, so entry k of both belongs to the same element. An
    // element with nothing above the plane still adds its part, and with no element shown an empty
    // selection replaces the old one.
    VeskCore::Pointer0<MultipleSelection> selection(new MultipleSelection);
    for (std::size_t k = 0; k < parts.size(); ++k)
        selection->add(parts[k].second((*masks.value)[k]));
    mContext.selections->clearSelection();
    mContext.selections->setSelection(selection);
}

void SelectByPlaneDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RenderDocument* render = mContext.renderDocument;
    if (!render || !mContext.document)
        return;
    render->setShowMeshVolume(false);
    mServices.setShellEnabled(false);
    const VeskCore::AABB box = boundingBox(*mContext.document);
    // The longest side of the box sizes the ghost and the position step: a box of 4 x 10 x 2 gives
    // e = 10 and a step of 0.5. Without a three-dimensional box e stays 0 and the plane starts at
    // the zero point.
    double e = 0;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    if (box.min.size() == 3 && box.max.size() == 3) {
        for (int axis = 0; axis < 3; ++axis)
            e = std::max(e, box.max(axis) - box.min(axis));
        centre = box.getCenter();
    }
    e = static_cast<float>(e);
    // The ghost is created before the values are set, because a changed value leads to
    // onPlaneEdited, which places it.
    mPlaneView->create(e);
    mPosition->setSingleStep(Eigen::Vector3d::Constant(static_cast<float>(e / 20.0)));
    mOrientation->setSingleStep(Eigen::Vector3d::Constant(5.0));
    mPlaced = true;
    mPosition->setValue(centre);
    mOrientation->setValue(0, 0, 0);
}

// Runs for OK, Cancel and closing alike, so the shell is enabled again and the ghost released
// whichever way the window goes.
void SelectByPlaneDialog::hideEvent(QHideEvent* event)
{
    mServices.setShellEnabled(true);
    mPlaneView->release();
    QDialog::hideEvent(event);
}
