/*
 * Carries a loaded project into the open project's frame and packs the result into one undoable
 * batch. compute() has checkLoaded() refuse bad data, finds a 4x4 matrix T by feature matching, by
 * paired control points or as the identity, and moves the loaded elements once T has proved
 * usable. Its Summary takes the matched tracks and surviving control points on to makeCommand(),
 * which expects a Summary with merged set and the same loaded project. A return before the moves
 * leaves merged false and a message for the user.
 */
#include "InterfaceCore/Registration/WorkspaceMerge.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <Eigen/LU>
#include <QCoreApplication>

#include "Commands/AddControlPointCommand.h"
#include "Commands/AddDrawingElementCommand.h"
#include "Commands/AddStereoMeshCommand.h"
#include "Commands/AddStereoPointCloudCommand.h"
#include "Commands/AddStereoTexturedMeshCommand.h"
#include "Commands/AddStructuredDataCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/FuseTracksCommand.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/ClusterMerger.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Math/Absolute.h"
#include "Workspace/PointTriangulation.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("WorkspaceMerge", text); }

QString quoted(const std::string& name) { return QStringLiteral("'%1'").arg(QString::fromStdString(name)); }

// As a template it takes fixed and dynamic Eigen types without converting them. A matrix with no
// entries counts as finite, so callers that go on to read entries test the size too, as the checks
// of K and uv do.
template <class Matrix>
bool finite(const Matrix& m)
{
    return m.allFinite();
}

// T must be finite, affine (last row 0, 0, 0, 1) and clearly not singular. For a similarity the
// determinant is the cube of the scale: 0.001 gives 1e-9 and passes, 0.00001 gives 1e-15 and is
// refused.
bool invertible(const Eigen::Matrix4d& T)
{
    if (!T.allFinite())
        return false;
    const double d = T.determinant();
    return std::isfinite(d) && std::abs(d) > 1e-12 && T.row(3).isApprox(Eigen::RowVector4d(0, 0, 0, 1));
}

// The raw pointers own nothing, so the workspace elements must outlive the list. Entries without a
// camera are left out, which means positions in the list need not match those in the input.
DozuViD::ClusterMerger::CameraList engineCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    DozuViD::ClusterMerger::CameraList list;
    for (const WorkspaceCameraPtr& c : cameras)
        if (c && c->getCamera())
            list.push_back(c->getCamera().get());
    return list;
}

DozuViD::ClusterMerger::CloudHandle firstCloud(const QVector<WorkspacePointCloudPtr>& clouds)
{
    return clouds.isEmpty() || !clouds.front() ? DozuViD::ClusterMerger::CloudHandle() : clouds.front()->getPointCloud();
}

bool isLoadedPartner(const std::vector<WorkspaceMerge::Constraint>& constraints, const WorkspaceControlPoint* point)
{
    return std::any_of(constraints.begin(), constraints.end(),
                       [point](const WorkspaceMerge::Constraint& c) { return c.second == point; });
}

} // namespace

QString WorkspaceMerge::failureMessage(Route route)
{
    if (route == Route::NearbyCameras)
        return tr("Merge Failed. Try selecting more pictures. No data has been added to the workspace.");
    return tr("Merge Failed. Try using more control points. No data has been added to the workspace.");
}

// Stops at the first problem, so the order of the blocks decides which one the user reads. Photos
// come first because their loop fills held, the set that the sparse points and control points are
// checked against below.
QString WorkspaceMerge::checkLoaded(WorkspaceSerializer& loaded)
{
    std::set<const DozuViD::Camera*> held;
    for (const WorkspaceCameraPtr& element : loaded.cameras()) {
        if (!element || !element->getCamera())
            return tr("The loaded project holds a photo without camera.");
        const DozuViD::Camera& camera = *element->getCamera();
        held.insert(&camera);
        const QString name = quoted(element->getName());
        if (!finite(camera.getRotation()) || !finite(camera.getTranslation()))
            return tr("The camera %1 of the loaded project has a position that is not a number.").arg(name);
        // A camera without calibration leaves K at 0 x 0, which fails the size test and so shares
        // the message about the focal length. The size tests must stay ahead of K(0, 0) and K(1,
        // 1), which would otherwise read outside the matrix.
        const auto calibration = camera.getCalibration();
        const Eigen::MatrixXd K = calibration ? calibration->getK() : Eigen::MatrixXd();
        if (K.rows() != 3 || K.cols() != 3 || !finite(K) || K(0, 0) == 0.0 || K(1, 1) == 0.0)
            return tr("The camera %1 of the loaded project has a calibration with a zero focal length.").arg(name);
    }
    for (const WorkspacePointCloudPtr& element : loaded.pointClouds()) {
        const auto cloud = element ? element->getPointCloud() : DozuViD::ClusterMerger::CloudHandle();
        if (!cloud)
            return tr("The loaded project holds an empty sparse point cloud.");
        for (const DozuViD::Point* p : cloud->getPoints()) {
            if (!p || !finite(p->getPosition()))
                return tr("The sparse point cloud %1 of the loaded project has a point that is not a number.")
                    .arg(quoted(element->getName()));
            for (const DozuViD::Camera* c : p->getCameras())
                if (!held.count(c))
                    return tr("The sparse point cloud %1 of the loaded project is seen by a camera the project "
                              "does not hold.")
                        .arg(quoted(element->getName()));
        }
    }
    for (const WorkspaceStereoPointCloudPtr& element : loaded.stereoPointClouds()) {
        const auto cloud = element ? element->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
        const QString name = quoted(element ? element->getName() : std::string());
        if (!cloud || cloud->getNumPoints() == 0)
            return tr("The dense point cloud %1 of the loaded project is empty.").arg(name);
        if (!finite(cloud->positions()))
            return tr("The dense point cloud %1 of the loaded project has a point that is not a number.").arg(name);
    }
    for (const WorkspaceStereoMeshPtr& element : loaded.stereoMeshes()) {
        const auto mesh = element ? element->getStereoMesh() : VeskCore::Pointer0<VeskBramor::StereoMesh>();
        const QString name = quoted(element ? element->getName() : std::string());
        if (!mesh || mesh->getNumVertices() == 0)
            return tr("The mesh %1 of the loaded project is empty.").arg(name);
        if (!finite(mesh->vertices()))
            return tr("The mesh %1 of the loaded project has a vertex that is not a number.").arg(name);
    }
    for (const WorkspaceStereoTexturedMeshPtr& element : loaded.stereoTexturedMeshes()) {
        const auto mesh =
            element ? element->getStereoTexturedMesh() : VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>();
        const QString name = quoted(element ? element->getName() : std::string());
        if (!mesh || mesh->getNumVertices() == 0)
            return tr("The textured mesh %1 of the loaded project is empty.").arg(name);
        if (!finite(mesh->vertices()))
            return tr("The textured mesh %1 of the loaded project has a vertex that is not a number.").arg(name);
    }
    for (const WorkspaceControlPointPtr& element : loaded.controlPoints()) {
        if (!element)
            return tr("The loaded project holds an empty control point.");
        const QString name = quoted(element->getName());
        if (!finite(element->position()))
            return tr("The control point %1 of the loaded project has a position that is not a number.").arg(name);
        // compute() pairs camera k with image point k and reads the first two entries of each,
        // which is why equal lengths are required here and two finite entries below.
        if (element->measurementCameras().size() != element->measurementPoints().size())
            return tr("The control point %1 of the loaded project has unpaired observations.").arg(name);
        for (const auto& camera : element->measurementCameras())
            if (!camera || !held.count(camera.get()))
                return tr("The control point %1 of the loaded project is observed on a camera the project does not "
                          "hold.")
                    .arg(name);
        for (const Eigen::VectorXd& uv : element->measurementPoints())
            if (uv.size() < 2 || !finite(uv))
                return tr("The control point %1 of the loaded project has an observation that is not a number.")
                    .arg(name);
    }
    // compute() calls transform() on the drawings without a null test and relies on this loop for
    // it.
    for (const auto& element : loaded.drawingElements())
        if (!element)
            return tr("The loaded project holds an empty drawing.");
    return {};
}

// Both members of a constraint must be non-null. If an open point is seen by cameras 1 and 2 and
// its partner by 7, the list gets (1, 7) and (2, 7); a second constraint seen by 2 and by 7 and 8
// adds just (2, 8).
std::list<WorkspaceMerge::CameraPair> WorkspaceMerge::constraintCameraPairs(const std::vector<Constraint>& constraints)
{
    std::list<CameraPair> pairs;
    for (const Constraint& c : constraints)
        for (const auto& a : c.first->measurementCameras())
            for (const auto& b : c.second->measurementCameras()) {
                const CameraPair pair(a.get(), b.get());
                if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
                    pairs.push_back(pair);
            }
    return pairs;
}

// Up to the invertible() test it reads and estimates; after that it moves the loaded project in
// place. A second call on the same loaded project would start from geometry that has already been
// moved.
WorkspaceMerge::Summary WorkspaceMerge::compute(const WorkspaceDocument& document, WorkspaceSerializer& loaded,
                                                const Options& options)
{
    Summary summary;
    summary.message = checkLoaded(loaded);
    if (!summary.message.isEmpty())
        return summary;
    // Set in advance as the answer for the early returns below, and cleared once the merge is
    // through.
    summary.message = failureMessage(options.route);

    DozuViD::ClusterMerger::CameraList openCameras = engineCameras(document.getCameras(false));
    DozuViD::ClusterMerger::CameraList loadedCameras = engineCameras(loaded.cameras());
    const auto openCloud = firstCloud(document.pointClouds());
    const auto loadedCloud = firstCloud(loaded.pointClouds());
    DozuViD::ClusterMerger merger(options.settings, options.progress);

    Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
    const std::size_t n = options.constraints.size();
    // A similarity has seven unknowns and two point pairs give six equations, so one or two
    // constraints cannot fix it by position; their cameras are matched instead. Three constraints
    // use positions, or matching if bundleAdjustment is set.
    const bool byMatches = options.route == Route::NearbyCameras ||
                           (options.route == Route::ControlPoints && (n < 3 || options.bundleAdjustment));
    if (options.route == Route::ControlPoints && n == 0)
        return summary;
    if (byMatches) {
        if (!openCloud || !loadedCloud)
            return summary;
        const std::list<CameraPair> pairs =
            options.route == Route::NearbyCameras ? options.cameraPairs : constraintCameraPairs(options.constraints);
        Eigen::MatrixXd estimate;
        DozuViD::ClusterMerger::TrackMatches fused;
        if (merger.estimateByMatching(openCameras, loadedCameras, openCloud, loadedCloud, pairs, estimate, fused) <= 0 ||
            estimate.rows() != 4 || estimate.cols() != 4)
            return summary;
        T = estimate;
        summary.fusedTracks = fused;
    } else if (options.route == Route::ControlPoints) {
        // Column j stacks the open position in rows 0 to 2 and the loaded one in rows 3 to 5. The
        // result is used as the map from the loaded points to the open ones, so swapping the
        // halves would turn the merge round.
        Eigen::MatrixXd D(6, static_cast<Eigen::Index>(n));
        for (std::size_t j = 0; j < n; ++j) {
            const Eigen::VectorXd& a = options.constraints[j].first->position();
            const Eigen::VectorXd& b = options.constraints[j].second->position();
            if (a.size() < 3 || b.size() < 3 || !a.allFinite() || !b.allFinite())
                return summary;
            D.block<3, 1>(0, static_cast<Eigen::Index>(j)) = a.head<3>();
            D.block<3, 1>(3, static_cast<Eigen::Index>(j)) = b.head<3>();
        }
        VeskCore::Absolute absolute(true);
        if (!absolute.compute(D) || absolute.transform().rows() != 4 || absolute.transform().cols() != 4)
            return summary;
        T = absolute.transform();
    }
    if (!invertible(T))
        return summary;

    // Everything below changes the loaded project only.
    merger.renumberIds(openCameras, loadedCameras, openCloud, loadedCloud);
    // Cameras are given the inverse and the geometry T itself. With scale 2 and a shift of 10
    // along x, T takes a loaded x of 3 to 16, and Tinv takes 16 back to 3. Giving both the same
    // matrix would part the photos from their points.
    const Eigen::MatrixXd Tinv = Eigen::MatrixXd(T.inverse());
    for (DozuViD::Camera* c : loadedCameras)
        c->transform(Tinv);
    if (loadedCloud)
        loadedCloud->transform(Eigen::MatrixXd(T), true);
    // No null tests in these loops: checkLoaded() has already refused null elements, empty clouds
    // and empty meshes.
    for (const WorkspaceStereoPointCloudPtr& cloud : loaded.stereoPointClouds())
        cloud->getStereoPointCloud()->transform(T);
    for (const WorkspaceStereoMeshPtr& mesh : loaded.stereoMeshes())
        mesh->getStereoMesh()->transform(T);
    for (const WorkspaceStereoTexturedMeshPtr& mesh : loaded.stereoTexturedMeshes())
        mesh->getStereoTexturedMesh()->transform(T);
    for (const auto& drawing : loaded.drawingElements())
        drawing->transform(T);

    if (options.route != Route::NearbyCameras) {
        for (const WorkspaceControlPointPtr& point : loaded.controlPoints()) {
            // Its partner already stands in the open project, so adding this one would double the
            // point. It counts neither as carried nor as dropped.
            if (isLoadedPartner(options.constraints, point.get()))
                continue;
            CameraObservations observations;
            const auto& cameras = point->measurementCameras();
            const auto& uvs = point->measurementPoints();
            for (std::size_t k = 0; k < cameras.size() && k < uvs.size(); ++k)
                observations.emplace(cameras[k], Eigen::Vector2d(uvs[k](0), uvs[k](1)));
            // The cameras were moved above, so X comes out in the open frame and T must not be
            // applied to it again. Fewer than two observations give NaN, which sends the point
            // down the same path as a triangulation that yields no finite position.
            const Eigen::Vector3d X =
                observations.size() >= 2 ? triangulateFromObservations(observations, true) : Eigen::Vector3d::Constant(NAN);
            if (!X.allFinite()) {
                ++summary.droppedControlPoints;
                continue;
            }
            point->setPosition(Eigen::VectorXd(X));
            summary.carried.push_back(point.get());
        }
    }
    summary.transform = T;
    // The sizes behind the sparse count below are unsigned, and min() keeps the subtraction from
    // wrapping: 1000 loaded points with 150 fused give 850, while 100 with 120 would give 0.
    summary.cameras = static_cast<int>(loadedCameras.size());
    // The loaded points the merge adds, the fused ones not counted.
    summary.sparsePoints =
        loadedCloud ? static_cast<int>(loadedCloud->size() - std::min(loadedCloud->size(), summary.fusedTracks.size())) : 0;
    summary.controlPoints = static_cast<int>(summary.carried.size());
    summary.merged = true;
    summary.message.clear();
    return summary;
}

// Order matters in the batch: the tracks to fuse refer to points of the loaded cloud, so the
// command that adds cameras and cloud goes first. The caller receives the batch as a plain
// pointer.
UndoCommand* WorkspaceMerge::makeCommand(WorkspaceDocument& document, WorkspaceSerializer& loaded,
                                         const Summary& summary)
{
    auto* batch = new BatchCommand(QCoreApplication::translate("QCoreApplication", "Merge workspace"), false);
    QVector<WorkspaceCameraPtr> cameras;
    for (const WorkspaceCameraPtr& camera : loaded.cameras())
        cameras.push_back(camera);
    // The same first cloud that firstCloud() gave to the matching, so the fused tracks point into
    // it. With no cloud, a null handle goes to the command along with the cameras.
    const WorkspacePointCloudPtr cloud = loaded.pointClouds().isEmpty() ? WorkspacePointCloudPtr() : loaded.pointClouds().front();
    batch->addCommand(new AddStructuredDataCommand(cameras, cloud));
    if (!summary.fusedTracks.empty())
        batch->addCommand(new FuseTracksCommand(summary.fusedTracks));
    for (const WorkspaceStereoPointCloudPtr& c : loaded.stereoPointClouds())
        batch->addCommand(new AddStereoPointCloudCommand(&document, c));
    for (const WorkspaceStereoMeshPtr& m : loaded.stereoMeshes())
        batch->addCommand(new AddStereoMeshCommand(&document, m));
    for (const WorkspaceStereoTexturedMeshPtr& m : loaded.stereoTexturedMeshes())
        batch->addCommand(new AddStereoTexturedMeshCommand(&document, m));
    for (const auto& d : loaded.drawingElements())
        batch->addCommand(new AddDrawingElementCommand(d));
    for (WorkspaceControlPoint* p : summary.carried)
        for (const WorkspaceControlPointPtr& held : loaded.controlPoints())
            if (held.get() == p)
                batch->addCommand(new AddControlPointCommand(held));
    return batch;
}
