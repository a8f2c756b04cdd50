#include "Commands/RemoveCameraCommand.h"

#include "Commands/CommandSupport.h"

#include <algorithm>

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "Workspace/WaitForFuture.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceDocument.h"

RemoveCameraCommand::RemoveCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& camera)
    : mDocument(document), mCamera(camera)
{
    setText(QCoreApplication::translate("Application", "Remove Camera"));
}

RemoveCameraCommand::~RemoveCameraCommand() { dropRecords(); }

void RemoveCameraCommand::dropRecords()
{
    for (Detached& record : mRecords)
        for (DozuViD::FeaturePointFrame* frame : record.frames)
            delete frame;
    mRecords.clear();
}

void RemoveCameraCommand::detach(Detached& record)
{
    DozuViD::Camera* engine = record.camera->getCamera().get();
    record.points.reserve(engine->getPoints().size());
    record.frames.reserve(engine->getPoints().size());
    record.positions.reserve(engine->getPoints().size());
    for (auto& observation : engine->getPoints()) {
        DozuViD::Point* point = observation.first;
        record.points.push_back(point);
        record.positions.push_back(observation.second);
        point->removeCamera(engine);
        auto& track = point->getFeaturePoints();
        const auto found = std::find_if(track.begin(), track.end(), [engine](const DozuViD::FeaturePointFrame* f) {
            return f->getCamera() == engine;
        });
        if (found != track.end()) {
            DozuViD::FeaturePointFrame* frame = *found;
            track.remove(frame);
            record.frames.push_back(frame);
        }
    }
    for (DozuViD::Point* point : record.points)
        engine->removePoint(point);
}

void RemoveCameraCommand::attach(Detached& record)
{
    DozuViD::Camera* engine = record.camera->getCamera().get();
    for (std::size_t i = 0; i < record.points.size(); ++i) {
        record.points[i]->addCamera(engine);
        engine->addPoint(record.points[i], record.positions[i]);
    }
    for (DozuViD::FeaturePointFrame* frame : record.frames)
        if (frame->getPoint())
            frame->getPoint()->addFeaturePoint(frame);
    record.frames.clear();
    record.points.clear();
    record.positions.clear();
}

void RemoveCameraCommand::redo()
{
    if (!mCamera)
        return;
    const QVector<WorkspaceCameraPtr> all = mDocument->getCameras(true);
    if (std::none_of(all.begin(), all.end(), [this](const WorkspaceCameraPtr& c) { return c.get() == mCamera.get(); })) {
        mCamera = nullptr;
        return;
    }
    const QByteArray working = QCoreApplication::translate("Application", "Working...").toLocal8Bit();
    mDocument->context().progress().resetTicks(0, working.constData());
    mDocument->removeCamera(mCamera);
    mRemovedNeighbours.clear();
    mRemovedCloud = nullptr;
    dropRecords();

    const VeskCore::Pointer0<DozuViD::Camera> engine = mCamera->getCamera();
    if (engine && engine->hasNeighbors()) {
        const QVector<WorkspaceCameraPtr> oriented = mDocument->getCameras(false);
        for (DozuViD::Camera* neighbour : engine->getNeighbors()) {
            const auto found = std::find_if(oriented.begin(), oriented.end(), [neighbour](const WorkspaceCameraPtr& c) {
                return c->getCamera().get() == neighbour;
            });
            if (found == oriented.end())
                continue;
            mRemovedNeighbours.append(*found);
            mDocument->removeCamera(*found);
        }
    }

    mRecords.push_back(Detached{mCamera, {}, {}});
    for (const WorkspaceCameraPtr& neighbour : mRemovedNeighbours)
        mRecords.push_back(Detached{neighbour, {}, {}});
    waitForFuture(QtConcurrent::run([this] {
        for (Detached& record : mRecords)
            if (record.camera->getCamera())
                detach(record);
    }));

    if (mDocument->getNumberOfCameras(false) == 0 && mDocument->getNumberOfPointClouds() > 0) {
        mRemovedCloud = mDocument->pointClouds().front();
        mDocument->removePointCloud(mRemovedCloud);
    }
}

void RemoveCameraCommand::undo()
{
    if (mCamera) {
        for (Detached& record : mRecords) {
            if (record.camera->getCamera())
                attach(record);
            mDocument->addCamera(record.camera);
        }
        mRecords.clear();
    }
    if (mRemovedCloud)
        mDocument->addPointCloud(mRemovedCloud);
}
