/*
 * Carries out the console's larger tools on the open project: thinning a mesh, measuring listed
 * points against an element, fitting a mesh to drawings and adjusting the cameras over planar
 * ground. Each tool first checks its arguments and the project on the calling thread and prints an
 * error when something does not fit. The three heavy ones then run their computation as a job,
 * wait for it, and only afterwards report or change the document. They differ in what they leave
 * behind: the mesh purge is one undoable command, the drawing fit writes files only, and the
 * adjustment changes the project in place and clears its history.
 */
#include "InterfaceCore/Console/ConsoleExperimentalTools.h"

#include <cmath>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <lua5.3/lua.h>

#include "Commands/FilterStereoMeshCommand.h"
#include "InterfaceCore/Console/ConsoleArguments.h"
#include "InterfaceCore/Console/ConsolePointList.h"
#include "InterfaceCore/Console/ConsoleSession.h"
#include "InterfaceCore/Console/LuaEngine.h"
#include "InterfaceCore/Console/MaskedVertexPurge.h"
#include "InterfaceCore/Console/MeshDrawingFit.h"
#include "InterfaceCore/Console/PlanarGroundAdjustment.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/Threads/JobResult.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ElementProperties.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UpAxis.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceView.h"

namespace {

const char* const kNotEnoughElements = "error: Not enough elements for this action.";
const char* const kNameRequired = "error: invalid argument for `stereoMeshName`: string required.";
const char* const kNoMesh = "error: invalid object name. object not found or not a stereo mesh";

// A real read from the argument's text (a number's text too); 0 when it is
// not one.
double realFromText(lua_State* state, int index)
{
    QString text;
    if (!ConsoleArguments::text(state, index, text))
        return 0.0;
    bool ok = false;
    // QString's conversion uses the C locale, so "0.5" with a point is read the same way under any
    // system language.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

// Needs at least one stereo mesh in the project and the name of one as its argument; the document
// is changed only after the job has succeeded.
void ConsoleExperimentalTools::purgeMaskedTriangles(lua_State* state)
{
    LuaEngine& engine = mSession.engine();
    WorkspaceDocument* document = mSession.environment().document;
    if (!document || getNumberOfStereoMeshes(*document, true) == 0) {
        engine.print(kNotEnoughElements);
        return;
    }
    if (lua_gettop(state) < 1) {
        engine.print("purgemaskedtriangles <stereoMeshName>\n");
        return;
    }
    QString name;
    if (!ConsoleArguments::text(state, 1, name)) {
        engine.print(kNameRequired);
        return;
    }
    const WorkspaceObject element = findObjectByName(*document, name);
    // Each step passes a null on, so an unknown name, an element of another kind and a mesh
    // element without data all end at the one test below. The type has to be tested before the
    // conversion.
    const auto workspaceMesh = element.isStereoMesh() ? element.toStereoMesh() : nullptr;
    const auto mesh = workspaceMesh ? workspaceMesh->getStereoMesh() : nullptr;
    if (!mesh) {
        engine.print(kNoMesh);
        return;
    }
    // A copy is purged first and swapped in by one command: the history's
    // older entries stay valid, and undo gives the mesh back.
    VeskCore::JobResult<VeskCore::Pointer0<VeskBramor::StereoMesh>> purged;
    // Written by the job and read after the wait, as is purged; both are declared outside the
    // block because the progress display is closed before they are used.
    std::size_t removed = 0;
    {
        // The scope has to outlive the control, which is built on its progress, and both have to
        // outlive the job. Waiting inside the block ensures that.
        VeskCore::ProgressScope scope(document->context().progress(), "working...");
        VeskCore::JobControl control(scope.progress());
        (void)waitForJob([&] {
            purged = VeskCore::runJob("purgemaskedtriangles", control, [&mesh, &removed] {
                // The deep copy is made inside the job, so a large mesh does not hold up the
                // caller's thread with it, and running out of memory there falls within the job as
                // well.
                VeskCore::Pointer0<VeskBramor::StereoMesh> copy(new VeskBramor::StereoMesh(*mesh));
                removed = MaskedVertexPurge::run(*copy);
                return copy;
            });
        });
    }
    if (!purged.succeeded()) {
        engine.print(QString("error: %1").arg(QString::fromStdString(purged.error())));
        return;
    }
    VeskCore::logLine("purgemaskedtriangles: ", static_cast<std::uint64_t>(removed), " vertices removed");
    // When nothing was masked no command is pushed, so the history gains no step that does
    // nothing.
    if (removed > 0)
        document->pushCommand(
            new FilterStereoMeshCommand(QStringLiteral("Purge Masked Triangles"), workspaceMesh, *purged.value, false));
}

// For each point of a text file, logs how far it lies from the nearest point of a mesh or dense
// cloud, adds it to the project as a control point, and logs the mean distances at the end. The
// nearest stored point counts, not the surface between vertices, so a sparse mesh gives larger
// distances.
void ConsoleExperimentalTools::pointsToObjectDistance(lua_State* state)
{
    LuaEngine& engine = mSession.engine();
    if (lua_gettop(state) < 2) {
        engine.print("pointstoobjectdistance <ObjectName> <coords.txt>\n");
        return;
    }
    QString name, path;
    if (!ConsoleArguments::text(state, 1, name)) {
        engine.print(kNameRequired);
        return;
    }
    WorkspaceDocument* document = mSession.environment().document;
    // Without a project the element stays empty and fails the type test below, so no separate
    // message is needed.
    const WorkspaceObject element = document ? findObjectByName(*document, name) : WorkspaceObject();
    if (!element.isStereoMesh() && !element.isStereoPointCloud()) {
        engine.print("error: invalid object name. object not found or not a stereo mesh or a stereo point cloud");
        return;
    }
    QFile file;
    // An argument that is not text leaves path empty, and the test below then refuses it before
    // trying to open anything.
    if (ConsoleArguments::text(state, 2, path))
        file.setFileName(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        engine.print("error: invalid file name");
        return;
    }
    const ConsolePointList list = ConsolePointList::parse(file.readAll());
    if (!list.ok()) {
        engine.print(list.error);
        return;
    }
    if (list.points.isEmpty()) {
        engine.print("error: no points loaded");
        return;
    }
    const Eigen::MatrixXd positions = element.getPositions(document);
    // An element can exist without any points; this must be ruled out before the tree is built,
    // since a nearest point would not exist.
    if (positions.cols() == 0) {
        engine.print(ConsoleArguments::tr("error: %1 holds no points").arg(name));
        return;
    }
    VeskCore::EigenKdTree tree(positions);
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    double lengthSum = 0.0;
    for (const ConsolePointList::Point& point : list.points) {
        std::uint64_t nearest = 0;
        double squared = 0.0;
        // Yields the column index of the nearest position. The squared distance is not used
        // further, because the difference vector computed next gives the length and also the parts
        // along the axes.
        tree.computeKNN(point.position.data(), nearest, squared);
        const Eigen::Vector3d d = Eigen::Vector3d(positions.col(static_cast<Eigen::Index>(nearest))) - point.position;
        VeskCore::logLine(point.name.toStdString(), ": distance from closest point ", d.norm(), " dx: ",
                          std::abs(d.x()), " dy: ", std::abs(d.y()), " dz: ", std::abs(d.z()));
        // Sums absolute values so that deviations in opposite directions do not cancel: dx of 0.2
        // and -0.2 give a mean of 0.2, not 0.
        sum += d.cwiseAbs();
        lengthSum += d.norm();
        // Points are added one by one as they are measured, each under its name from the file and
        // at the position read, not at the nearest point found.
        WorkspaceControlPointPtr controlPoint(new WorkspaceControlPoint);
        controlPoint->setName(point.name.toStdString());
        controlPoint->setPosition(point.position);
        addControlPoint(*document, controlPoint);
    }
    // Cannot be zero, as an empty list was refused above; held as a double for the divisions
    // below.
    const double count = list.points.size();
    VeskCore::logLine("Mean distance X: ", sum.x() / count);
    VeskCore::logLine("Mean distance Y: ", sum.y() / count);
    VeskCore::logLine("Mean distance Z: ", sum.z() / count);
    VeskCore::logLine("Mean distance: ", lengthSum / count);
}

// Fits a copy of a mesh to samples taken from the project's drawings and writes the states to
// files beside the one the user names.
void ConsoleExperimentalTools::mob(lua_State* state)
{
    LuaEngine& engine = mSession.engine();
    WorkspaceDocument* document = mSession.environment().document;
    if (!document || getNumberOfStereoMeshes(*document, true) == 0 || getNumberOfDrawingElements(*document) == 0) {
        engine.print(kNotEnoughElements);
        return;
    }
    if (lua_gettop(state) < 2) {
        engine.print("mob <stereoMeshName> <sampleInterval>\n");
        return;
    }
    QString name;
    if (!ConsoleArguments::text(state, 1, name)) {
        engine.print(kNameRequired);
        return;
    }
    const WorkspaceObject element = findObjectByName(*document, name);
    const auto workspaceMesh = element.isStereoMesh() ? element.toStereoMesh() : nullptr;
    const auto mesh = workspaceMesh ? workspaceMesh->getStereoMesh() : nullptr;
    if (!mesh) {
        engine.print(kNoMesh);
        return;
    }
    const int interval = static_cast<int>(ConsoleArguments::integer(state, 2));
    VeskCore::ProgressScope scope(document->context().progress(), "working...");
    // The drawings are read here, before the job starts, so the job works on the samples alone and
    // does not touch the document.
    const Eigen::Matrix3Xd samples = MeshDrawingFit::samples(document->drawingElements(), interval);
    const QString chosen = document->context().prompts().chooseSaveFile(ConsoleArguments::tr("Before"), QString(),
                                                                       QString());
    // An empty name means the dialog was cancelled, which ends the command without a message.
    if (chosen.isEmpty())
        return;
    const QFileInfo target(chosen);
    const std::string folder = target.absolutePath().toStdString();
    // Only the text before the first dot is kept, and the chosen extension is dropped: choosing
    // fit.v2.ply gives the base "fit" and so the files fit_in.ply, fit_pts.ply and fit_out.ply.
    const std::string base = target.fileName().section('.', 0, 0).toStdString();
    // The fit works on copies: the project's mesh is not changed.
    const VeskBramor::StereoMesh::Matrix3Xd vertices = mesh->vertices();
    const VeskBramor::StereoMesh::IndexVector triangles = mesh->triangles();
    VeskCore::JobControl control(scope.progress());
    VeskCore::JobResult<MeshDrawingFit::Result> fitted;
    (void)waitForJob([&] {
        fitted = VeskCore::runJob("mob", control,
                                  [&] { return MeshDrawingFit::run(vertices, triangles, samples, folder, base); });
    });
    scope.finish();
    // There are two ways to fail: the job itself, which leaves no result to look at, or a fit that
    // ran and reported an error. The order of the tests keeps value from being read in the first
    // case, here and in the message.
    if (!fitted.succeeded() || !fitted.value->ok) {
        engine.print(ConsoleArguments::tr("error: mob failed: %1")
                         .arg(QString::fromStdString(fitted.succeeded() ? fitted.value->error : fitted.error())));
        return;
    }
    const MeshDrawingFit::Result& result = *fitted.value;
    // The path is filled in last, so a percent sign in a folder name is not taken for a marker by
    // a later call.
    engine.print(ConsoleArguments::tr("mob: %1 samples; mean distance to the mesh %2 before, %3 after; wrote "
                                      "%4_in.ply, %4_pts.ply and %4_out.ply")
                     .arg(samples.cols())
                     .arg(result.meanBefore)
                     .arg(result.meanAfter)
                     .arg(QString::fromStdString(folder + "/" + base)));
}

// Refines the cameras and the sparse cloud under the assumption of planar ground, then brings the
// rest of the project into line: derived elements go, the scene is levelled, control points are
// triangulated anew and thumbnails redrawn. Up to the end of the job a failure leaves those other
// elements alone.
void ConsoleExperimentalTools::baPlanarAssumption(lua_State* state)
{
    LuaEngine& engine = mSession.engine();
    WorkspaceDocument* document = mSession.environment().document;
    if (!document || getNumberOfCameras(*document, false) == 0 || document->getNumberOfPointClouds() == 0) {
        engine.print(kNotEnoughElements);
        return;
    }
    if (lua_gettop(state) < 4) {
        engine.print("baplanarassumption <numberofpoints> <trackspercamera> <confidencethreshold> "
                     "<numberofouteriterations>\n");
        return;
    }
    const long long points = ConsoleArguments::integer(state, 1), tracks = ConsoleArguments::integer(state, 2);
    const double threshold = realFromText(state, 3);
    const long long iterations = ConsoleArguments::integer(state, 4);
    // Arguments that are not numbers were read as 0 and are refused here too. The threshold test
    // is written as a negation because NaN compares false with everything: a plain "threshold <=
    // 0.00001" would let it through.
    if (points < 4 || tracks < 10 || !(threshold > 0.00001) || iterations < 2) {
        engine.print("error: invalid argument. Number of points must be >= 4, tracks per camera >= 10, confidence "
                     "threshold > 0.00001 and number of iterations >= 2");
        return;
    }
    // The first cloud exists, because the element count was checked at the top; its data may still
    // be null.
    const auto cloud = document->pointClouds().front()->getPointCloud();
    if (!cloud || static_cast<long long>(cloud->getPoints().size()) < points) {
        engine.print("error: invalid argument. Not enough ZuZ points");
        return;
    }
    PlanarGroundOptions options;
    // The casts come after the limits were tested on the wide type, so a negative count cannot
    // turn into a huge unsigned one.
    options.points = static_cast<std::size_t>(points);
    options.tracksPerCamera = static_cast<std::int32_t>(tracks);
    options.weight = threshold;
    options.iterations = static_cast<std::int32_t>(iterations);
    const WorkspacePointCloudPtr sparse = document->pointClouds().front();
    PlanarGroundAdjustment::CameraVector cameras;
    // Kept next to the bare camera list, since levelling, thumbnails and change notices below need
    // the workspace elements while the adjustment needs only the cameras inside them.
    const QVector<WorkspaceCameraPtr> oriented = document->getCameras(false);
    for (const WorkspaceCameraPtr& camera : oriented)
        if (camera && camera->getCamera())
            cameras.push_back(camera->getCamera());

    // The view does not draw the scene while the adjustment moves it.
    WorkspaceView& view = document->context().viewport();
    // Remembers whether this call stopped the drawing. A view that was already stopped by someone
    // else is left stopped, and each return from here on has to undo only its own stop.
    const bool stopRendering = !view.isRenderingStopped();
    if (stopRendering)
        view.stopRendering();
    VeskCore::JobResult<VeskCore::RunSummary> adjusted;
    {
        VeskCore::ProgressScope scope(document->context().progress(), "working...");
        VeskCore::JobControl control(scope.progress());
        // A reference to the cloud's own list, not a copy: the adjustment works directly on the
        // project's points, so they must not be used elsewhere until the wait is over.
        std::vector<DozuViD::Point*>& cloudPoints = cloud->getPoints();
        (void)waitForJob([&] {
            adjusted = VeskCore::runJob("baplanarassumption", control, [&] {
                return PlanarGroundAdjustment::run(cameras, cloudPoints, options, &control.progress());
            });
        });
    }
    // Covers a job that failed as well as an adjustment that ended with a failed summary; value is
    // read only if the job succeeded. The view has to be started again before leaving.
    if (!adjusted.succeeded() || !adjusted.value->succeeded()) {
        if (stopRendering)
            view.startRendering();
        engine.print(ConsoleArguments::tr("error: the bundle adjustment failed: %1")
                         .arg(QString::fromStdString(adjusted.succeeded() ? adjusted.value->message : adjusted.error())));
        return;
    }
    const VeskCore::RunSummary& summary = *adjusted.value;
    VeskCore::logLine(summary.line());

    // The derived elements no longer fit the moved cameras.
    for (const auto& dense : document->stereoPointClouds())
        removeStereoPointCloud(*document, dense);
    for (const auto& dense : document->stereoMeshes())
        removeStereoMesh(*document, dense);
    for (const auto& textured : document->stereoTexturedMeshes())
        removeStereoTexturedMesh(*document, textured);
    for (const auto& distance : document->distances())
        removeDistance(*document, distance);

    // The preset is noted on the sparse cloud. A missing or different entry counts as not aerial,
    // which passes true to both levelling calls below.
    const bool aerial = ElementPropertyList::get(sparse->information(), "PresetCategory") == "Aerial";
    const Eigen::Vector3d up = isUpAxisY(document->context().settings()) ? Eigen::Vector3d::UnitY()
                                                                         : Eigen::Vector3d::UnitZ();
    // Levelled onto the project's up axis: the view's reference, then the
    // data (a Z-up project is not turned onto Y).
    autoAlignCameras(oriented, sparse, up, true, !aerial, document);
    autoAlignCameras(oriented, sparse, up, false, !aerial, document);

    for (const WorkspaceControlPointPtr& point : document->controlPoints()) {
        // A position needs rays from at least two cameras, as a single ray leaves the depth open.
        // Points with fewer measurements cannot follow the moved cameras and are removed.
        if (point && point->measurementCameras().size() >= 2)
            point->triangulate();
        else
            removeControlPoint(*document, point);
    }

    // The thumbnails, undistorted with the refined calibrations.
    {
        VeskCore::ProgressScope scope(document->context().progress(), "Updating thumbnails", true);
        // The list is captured by copy and the lambda is mutable because blockingMap takes a
        // sequence it may modify. The map spreads the cameras over the thread pool while the job
        // waits for all of them.
        const VeskCore::JobResult<void> thumbnails = waitForJob([cameras = oriented]() mutable {
            QtConcurrent::blockingMap(cameras, [](const WorkspaceCameraPtr& camera) {
                if (camera)
                    camera->updateThumbnail(true, nullptr, 0, 0);
            });
        });
        // Only a warning: the adjustment is already in the project at this point, and stale
        // thumbnails do not invalidate it.
        if (!thumbnails.succeeded())
            engine.print(ConsoleArguments::tr("warning: the thumbnails could not be updated: %1")
                             .arg(QString::fromStdString(thumbnails.error())));
    }
    if (stopRendering)
        view.startRendering();
    // The objects were changed directly and not by commands, so the document has to be told about
    // each one; cameras, cloud and remaining control points are all reported after the last change
    // to them.
    for (const WorkspaceCameraPtr& camera : oriented)
        document->changeElement(WorkspaceObject(camera));
    document->changeElement(WorkspaceObject(sparse));
    for (const WorkspaceControlPointPtr& point : document->controlPoints())
        document->changeElement(WorkspaceObject(point));
    // The adjustment is no undoable step: older steps would no longer apply.
    document->undoStack()->clear();
    // Set explicitly, because with an empty history nothing else here marks the project as needing
    // to be saved.
    document->setChanged(true);
    engine.print(ConsoleArguments::tr("Bundle adjustment ended successfully (%1).")
                     .arg(QString::fromStdString(summary.message)));
    document->context().prompts().showBox(UserPrompts::Box::Information,
                                          ConsoleArguments::tr("Bundle adjustment ended successfully."));
}
