/*
 * Removes a camera and its oriented neighbours in three stages: cameras chooses who goes, observe
 * records their links to the sparse points, and redo and undo cut and rejoin those links from the
 * record. The record is taken once, before the first redo, so it must still match the engine
 * objects when redo runs. mDetached lists what the last redo really took out, and undo and the
 * destructor act on that list alone.
 */
#include "Commands/RemoveCameraCommand.h"

#include "Commands/BatchCommand.h"
#include "Commands/CommandSupport.h"

#include <algorithm>
#include <memory>

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Compares by identity, so another object describing the same camera does not count.
bool holds(const QVector<WorkspaceCameraPtr>& cameras, const WorkspaceCameraPtr& camera)
{
    return std::any_of(cameras.begin(), cameras.end(),
                       [&camera](const WorkspaceCameraPtr& c) { return c.get() == camera.get(); });
}

} // namespace

RemoveCameraCommand::Plan RemoveCameraCommand::cameras(const WorkspaceDocument& document,
                                                       const WorkspaceCameraPtr& camera)
{
    Plan plan;
    if (!camera || !holds(document.getCameras(true), camera))
        return plan;
    plan.records.push_back(Detached{camera, {}, {}, {}});
    const VeskCore::Pointer0<DozuViD::Camera> engine = camera->getCamera();
    if (engine && engine->hasNeighbors()) {
        const QVector<WorkspaceCameraPtr> oriented = document.getCameras(false);
        for (DozuViD::Camera* neighbour : engine->getNeighbors()) {
            // The engine lists neighbours as raw engine cameras; this finds the project camera
            // that wraps each one. A neighbour without an oriented project camera is left out of
            // the plan.
            const auto found = std::find_if(oriented.begin(), oriented.end(), [neighbour](const WorkspaceCameraPtr& c) {
                return c->getCamera().get() == neighbour;
            });
            if (found != oriented.end() && found->get() != camera.get())
                plan.records.push_back(Detached{*found, {}, {}, {}});
        }
    }
    return plan;
}

// Fills points and positions in step, one entry per observation. A record whose camera has no
// engine camera stays empty. The lists are appended to, so a plan must be observed only once.
void RemoveCameraCommand::observe(Plan& plan)
{
    for (Detached& record : plan.records) {
        const DozuViD::Camera* engine = record.camera->getCamera().get();
        if (!engine)
            continue;
        record.points.reserve(engine->getPoints().size());
        record.positions.reserve(engine->getPoints().size());
        for (const auto& observation : engine->getPoints()) {
            DozuViD::Point* point = observation.first;
            record.points.push_back(point);
            record.positions.push_back(observation.second);
            const auto& track = point->getFeaturePoints();
            const auto found = std::find_if(track.begin(), track.end(), [engine](const DozuViD::FeaturePointFrame* f) {
                return f->getCamera() == engine;
            });
            // Points without a keypoint from this camera add nothing, so frames can be shorter
            // than points and must not be indexed with it: 3 points with 2 keypoints give 2
            // frames.
            if (found != track.end())
                record.frames.push_back(*found);
        }
    }
}

std::unique_ptr<UndoCommand> RemoveCameraCommand::computeEdit(WorkspaceDocument* document, std::vector<Plan> plans,
                                                              const QString& text)
{
    // Every plan is observed before any command runs, so plans that share a neighbour both record
    // its links; redo sorts out which command detaches it.
    for (Plan& plan : plans)
        observe(plan);
    if (plans.size() == 1)
        return std::make_unique<RemoveCameraCommand>(document, plans.front());
    auto batch = std::make_unique<BatchCommand>(text, true);
    for (const Plan& plan : plans)
        batch->addCommand(new RemoveCameraCommand(document, plan));
    return batch;
}

RemoveCameraCommand::RemoveCameraCommand(WorkspaceDocument* document, const Plan& plan)
    : mDocument(document), mPlan(plan)
{
    setText(QCoreApplication::translate("Application", "Remove Camera"));
}

RemoveCameraCommand::RemoveCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& camera)
    : mDocument(document)
{
    setText(QCoreApplication::translate("Application", "Remove Camera"));
    if (mDocument) {
        mPlan = cameras(*mDocument, camera);
        observe(mPlan);
    }
}

// After an undo mDetached is empty and the frames are back with their points, so nothing is
// deleted then.
RemoveCameraCommand::~RemoveCameraCommand()
{
    // Detached frames belong to the command.
    for (const Detached* record : mDetached)
        for (DozuViD::FeaturePointFrame* frame : record->frames)
            delete frame;
}

// Walks the recorded lists rather than the engine's own containers, which shrink as the links are
// cut.
void RemoveCameraCommand::detach(const Detached& record)
{
    DozuViD::Camera* engine = record.camera->getCamera().get();
    for (DozuViD::Point* point : record.points)
        point->removeCamera(engine);
    for (DozuViD::FeaturePointFrame* frame : record.frames)
        if (frame->getPoint())
            frame->getPoint()->getFeaturePoints().remove(frame);
    for (DozuViD::Point* point : record.points)
        engine->removePoint(point);
}

// Rejoins both directions of each link, giving the camera back its own recorded position for the
// point.
void RemoveCameraCommand::attach(const Detached& record)
{
    DozuViD::Camera* engine = record.camera->getCamera().get();
    for (std::size_t i = 0; i < record.points.size(); ++i) {
        record.points[i]->addCamera(engine);
        engine->addPoint(record.points[i], record.positions[i]);
    }
    for (DozuViD::FeaturePointFrame* frame : record.frames)
        if (frame->getPoint())
            frame->getPoint()->addFeaturePoint(frame);
}

void RemoveCameraCommand::redo()
{
    mDetached.clear();
    mRemovedCloud = nullptr;
    if (!mDocument || mPlan.records.empty())
        return;
    // A camera an earlier command took out (as a neighbour) stays out of
    // this one.
    const QVector<WorkspaceCameraPtr> all = mDocument->getCameras(true);
    if (!holds(all, mPlan.records.front().camera))
        return;
    // all is a snapshot from before the loop, so removing cameras does not disturb the test. If
    // two commands of a batch share a neighbour, the first detaches it and the second skips it
    // here, which keeps the links from being cut twice and the frames from having two owners.
    for (const Detached& record : mPlan.records) {
        if (!holds(all, record.camera))
            continue;
        removeCamera(*mDocument, record.camera);
        if (record.camera->getCamera())
            detach(record);
        // Points into mPlan.records, which must therefore not be resized or reassigned after
        // construction.
        mDetached.push_back(&record);
    }
    // Counted after the removals, so the cloud goes only when the project is left without oriented
    // cameras.
    if (getNumberOfCameras(*mDocument, false) == 0 && mDocument->getNumberOfPointClouds() > 0) {
        mRemovedCloud = mDocument->pointClouds().front();
        removePointCloud(*mDocument, mRemovedCloud);
    }
}

void RemoveCameraCommand::undo()
{
    // Links are rejoined before the camera returns to the project, and the sparse cloud follows
    // once the cameras are back.
    for (const Detached* record : mDetached) {
        if (record->camera->getCamera())
            attach(*record);
        addCamera(*mDocument, record->camera);
    }
    mDetached.clear();
    if (mRemovedCloud)
        addPointCloud(*mDocument, mRemovedCloud);
    mRemovedCloud = nullptr;
}
