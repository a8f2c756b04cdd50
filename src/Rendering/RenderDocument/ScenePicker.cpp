/*
 * Finds what lies under a ray in two separate ways. For pick, one helper per kind of object runs
 * RayPicker over the points or triangles themselves and, on a hit, fills in the coordinates,
 * cameras and element; the first helper to succeed ends the search. objectsAt instead lets an OGRE
 * ray query find movables and climbs the scene nodes to the render objects that own them. The
 * marked object is a borrowed pointer that setSelected calls into, so forget has to run before
 * that object is deleted.
 */
#include <limits>

#include <OgreRay.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSceneQuery.h>
#include <OgreViewport.h>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/PickingView.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RayPicker.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/ScenePicker.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

// The positions of a sparse cloud's points, one column each, in list order.
Eigen::Matrix3Xd sparsePositions(const DozuViD::PointCloud& cloud)
{
    const std::vector<DozuViD::Point*>& points = cloud.getPoints();
    Eigen::Matrix3Xd positions(3, Eigen::Index(points.size()));
    // Counts the columns filled so far, so a skipped point leaves no gap: of five points with the
    // second null, the third goes to column 1 and the matrix is cut to four columns.
    Eigen::Index n = 0;
    for (const DozuViD::Point* point : points) {
        // head<3> needs three coordinates. This test and the one in sparsePoints must stay exact
        // opposites, or a picked column would lead to another point's cameras.
        if (!point || point->getPosition().size() < 3)
            continue;
        positions.col(n++) = point->getPosition().col(0).head<3>();
    }
    positions.conservativeResize(3, n);
    return positions;
}

// The points a sparse position column stands for (the same skipping).
std::vector<const DozuViD::Point*> sparsePoints(const DozuViD::PointCloud& cloud)
{
    // Index i here is column i of sparsePositions for the same, unchanged cloud.
    std::vector<const DozuViD::Point*> kept;
    for (const DozuViD::Point* point : cloud.getPoints())
        if (point && point->getPosition().size() >= 3)
            kept.push_back(point);
    return kept;
}

// Adds to the list without clearing it, so whatever the caller already has there stays.
void appendPointCameras(const DozuViD::Point& point, std::vector<DozuViD::Camera*>& cameras)
{
    for (DozuViD::Camera* camera : point.getCameras())
        cameras.push_back(camera);
}

// The line is given by two points on it, o and t; t is not a direction. The same holds for the
// other three helpers, and all of them write their outputs only once a hit is certain.
bool pickSparsePointCloud(const PointCloudRenderObject& renderObject, const Eigen::Vector3d& o,
                          const Eigen::Vector3d& t, Eigen::VectorXd& coordinates,
                          std::vector<DozuViD::Camera*>* cameras, WorkspaceObject* element)
{
    const WorkspacePointCloudPtr workspaceCloud = renderObject.pointCloud();
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud =
        workspaceCloud ? workspaceCloud->getPointCloud() : VeskCore::Pointer0<DozuViD::PointCloud>();
    if (!cloud)
        return false;
    const Eigen::Matrix3Xd positions = sparsePositions(*cloud);
    // The mean point radius, computed once when the cloud has none yet.
    double r = cloud->getMeanPointRadius();
    // With fewer than two positions nothing is computed and the radius stays as the cloud gave it.
    if (r <= 0.0 && positions.cols() >= 2) {
        cloud->computeMeanPointRadius();
        r = cloud->getMeanPointRadius();
    }
    RayPicker picker;
    RayPicker::Index i = -1;
    // Up to ten tries with a growing radius: r, 5r, 9r and so on to 37r, so 0.1 ends at 3.7. The
    // first hit stops the search, which lets a point close to the line win before a wide radius
    // admits others.
    for (int k = 0; k < 10 && i < 0; ++k)
        i = picker.pickNearestPointAlongRay(positions.data(), positions.cols(), o, t, r * (1.0 + 4.0 * k));
    if (i < 0)
        return false;
    coordinates = positions.col(i);
    if (cameras)
        appendPointCameras(*sparsePoints(*cloud)[std::size_t(i)], *cameras);
    if (element)
        *element = WorkspaceObject(workspaceCloud);
    return true;
}

// Works in two stages: the main points alone are searched along the ray, then the choice is
// refined among the densification points that belong to the main point found.
bool pickStereoPointCloud(const StereoPointCloudRenderObject& renderObject, const Eigen::Vector3d& o,
                          const Eigen::Vector3d& t, Eigen::VectorXd& coordinates,
                          std::vector<DozuViD::Camera*>* cameras, WorkspaceObject* element)
{
    const WorkspaceStereoPointCloudPtr workspaceCloud = renderObject.stereoPointCloud();
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud =
        workspaceCloud ? workspaceCloud->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
    if (!cloud)
        return false;
    const auto& main = cloud->positions();
    const std::uint32_t n = std::uint32_t(main.cols());
    // Also guards the loop below: with densification points but no main ones the step would be 0
    // and the radius would never grow.
    if (n == 0)
        return false;
    const auto& dense = cloud->densificationPositions();
    const std::uint32_t m = std::uint32_t(dense.cols());
    const double s = cloud->getAverageSpacing();
    // The radius grows in steps of the main points' share of the spacing up
    // to twice the spacing.
    const float step = float(n) / float(n + m);
    RayPicker picker;
    RayPicker::Index i = -1;
    // With 100 main and 300 densification points the step is 0.25, giving eight tries from 0.25 to
    // 2 times the spacing. Without densification the step is 1 and there are two tries.
    for (float f = step; f <= 2.0f && i < 0; f += step)
        i = picker.pickNearestPointAlongRay(main.data(), main.cols(), o, t, double(f) * s);
    if (i < 0)
        return false;

    // The densification points of the main point hit, nearest to the line.
    const std::vector<std::int32_t>& parents = cloud->densificationParents();
    // Candidates use one numbering for both sets: main points are 0 to n - 1, and densification
    // point j is n + j. This relies on entry j of the parents describing column j of the
    // densification positions.
    std::vector<Eigen::Index> candidates;
    for (std::size_t j = 0; j < parents.size(); ++j)
        if (parents[j] == std::int32_t(i))
            candidates.push_back(Eigen::Index(n) + Eigen::Index(j));
    Eigen::Index p = i;
    if (!candidates.empty()) {
        // Column 0 is the main point itself, so candidate c sits in column c + 1. With n = 100 and
        // candidates 104 and 109, k = 2 selects 109, which is densification column 9. If k is 0 or
        // negative the main point stays the result.
        Eigen::Matrix3Xd group(3, Eigen::Index(candidates.size()) + 1);
        group.col(0) = main.col(i);
        for (std::size_t c = 0; c < candidates.size(); ++c)
            group.col(Eigen::Index(c) + 1) = dense.col(candidates[c] - Eigen::Index(n));
        const RayPicker::Index k = picker.nearestPointToRay(group.data(), group.cols(), o, t);
        if (k > 0)
            p = candidates[std::size_t(k - 1)];
    }
    coordinates = p < Eigen::Index(n) ? Eigen::Vector3d(main.col(p)) : dense.col(p - Eigen::Index(n));
    // The main point's cameras, even for a densification point.
    if (cameras && cloud->hasVisibility() && std::size_t(i) < cloud->visibility().size())
        for (const auto& entry : cloud->visibility()[std::size_t(i)])
            if (entry.camera < cloud->cameras().size())
                cameras->push_back(cloud->cameras()[entry.camera].get());
    if (element)
        *element = WorkspaceObject(workspaceCloud);
    return true;
}

// The coordinates are the x, y, z the picker reports, while the cameras come from the visibility
// of the vertex it returns.
bool pickStereoMesh(const StereoMeshRenderObject& renderObject, const Eigen::Vector3d& o, const Eigen::Vector3d& t,
                    Eigen::VectorXd& coordinates, std::vector<DozuViD::Camera*>* cameras, WorkspaceObject* element)
{
    const WorkspaceStereoMeshPtr workspaceMesh = renderObject.stereoMesh();
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh =
        workspaceMesh ? workspaceMesh->getStereoMesh() : VeskCore::Pointer0<VeskBramor::StereoMesh>();
    if (!mesh)
        return false;
    const auto& vertices = mesh->vertices();
    const auto& triangles = mesh->triangles();
    RayPicker picker;
    double x = 0.0, y = 0.0, z = 0.0;
    // size() counts vertex indices, three to a triangle: 36 indices make 12 triangles.
    const RayPicker::Index vertex =
        picker.pickMeshPoint(vertices.data(), vertices.cols(), triangles.data(), triangles.size() / 3, o, t, x, y, z);
    if (vertex < 0)
        return false;
    coordinates = Eigen::Vector3d(x, y, z);
    // The visibility holds indices into the mesh's camera list; one beyond its end is skipped.
    if (cameras && mesh->hasVisibility()) {
        const VeskBramor::StereoMesh::CameraList meshCameras = mesh->cameras();
        for (std::uint16_t index : mesh->getVertexVisibility(std::uint32_t(vertex)))
            if (index < meshCameras.size())
                cameras->push_back(meshCameras[index].get());
    }
    if (element)
        *element = WorkspaceObject(workspaceMesh);
    return true;
}

// The document serves only to find cameras; when it is null a hit still yields coordinates and
// element.
bool pickStereoTexturedMesh(const StereoTexturedMeshRenderObject& renderObject, const Eigen::Vector3d& o,
                            const Eigen::Vector3d& t, Eigen::VectorXd& coordinates,
                            std::vector<DozuViD::Camera*>* cameras, WorkspaceObject* element,
                            const WorkspaceDocument* document)
{
    const WorkspaceStereoTexturedMeshPtr workspaceMesh = renderObject.texturedMesh();
    const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh =
        workspaceMesh ? workspaceMesh->getStereoTexturedMesh() : VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>();
    // The picker gets the bare vertex data with a column count, so each column has to be exactly
    // one x, y, z triple. A matrix without rows is turned away here too.
    if (!mesh || mesh->mVertices.rows() != 3)
        return false;
    RayPicker picker;
    double x = 0.0, y = 0.0, z = 0.0;
    const RayPicker::Index vertex =
        picker.pickMeshPoint(mesh->mVertices.data(), mesh->mVertices.cols(), mesh->mTriangles.data(),
                             mesh->mTriangles.size() / 3, o, t, x, y, z);
    if (vertex < 0)
        return false;
    const Eigen::Vector3d hit(x, y, z);
    coordinates = hit;
    // A textured mesh keeps no visibility: the cameras of the first sparse
    // cloud's point nearest to the hit.
    if (cameras && document && document->getNumberOfPointClouds() > 0) {
        // The first entry may be null or have no cloud; the pick then still succeeds, without
        // cameras.
        const WorkspacePointCloudPtr first = document->pointClouds().first();
        const auto cloud = first ? first->getPointCloud() : VeskCore::Pointer0<DozuViD::PointCloud>();
        if (cloud) {
            const DozuViD::Point* nearest = nullptr;
            double best = std::numeric_limits<double>::infinity();
            for (const DozuViD::Point* point : sparsePoints(*cloud)) {
                // Squared distances order the points just as well and save the root: from a hit at
                // the origin, (1, 0, 0) gives 1 and beats (0, 2, 0) with 4. On a tie the earlier
                // point stays. Every kept point is visited, so the cost grows with the cloud, but
                // only when cameras are asked for.
                const double d = (point->getPosition().col(0).head<3>() - hit).squaredNorm();
                if (d < best) {
                    best = d;
                    nearest = point;
                }
            }
            if (nearest)
                appendPointCameras(*nearest, *cameras);
        }
    }
    if (element)
        *element = WorkspaceObject(workspaceMesh);
    return true;
}

} // namespace

bool ScenePicker::pick(const PickingRay& ray, Eigen::VectorXd& coordinates, std::vector<DozuViD::Camera*>* cameras,
                       WorkspaceObject* object) const
{
    const Eigen::Vector3d o = ray.origin;
    // The helpers take a second point on the line: origin (0, 0, 5) with direction (0, 0, -1)
    // gives (0, 0, 4).
    const Eigen::Vector3d t = ray.origin + ray.direction;
    // Depth is not compared between objects: a textured mesh that is hit wins even over a dense
    // cloud lying nearer on the same ray.
    for (StereoTexturedMeshRenderObject* mesh : mRender.scene().stereoTexturedMeshRenderObjects(true))
        if (pickStereoTexturedMesh(*mesh, o, t, coordinates, cameras, object, mRender.document()))
            return true;
    for (StereoMeshRenderObject* mesh : mRender.scene().stereoMeshRenderObjects(true))
        if (pickStereoMesh(*mesh, o, t, coordinates, cameras, object))
            return true;
    for (StereoPointCloudRenderObject* cloud : mRender.scene().stereoPointCloudRenderObjects(true))
        if (pickStereoPointCloud(*cloud, o, t, coordinates, cameras, object))
            return true;
    for (PointCloudRenderObject* cloud : mRender.scene().pointCloudRenderObjects(true))
        if (pickSparsePointCloud(*cloud, o, t, coordinates, cameras, object))
            return true;
    return false;
}

// Takes viewport pixels. An object with several movables on the ray is listed once for each of
// them.
QVector<AbstractRenderObject*> ScenePicker::objectsAt(double x, double y) const
{
    QVector<AbstractRenderObject*> objects;
    const ActiveView* view = mRender.viewport().activeView();
    OgreCameraController* controller = view ? view->cameraController() : nullptr;
    const Ogre::Viewport* viewport = view ? view->ogreViewport() : nullptr;
    OgreScene* scene = mRender.ogreScene();
    // The size test also protects the divisions below, which turn pixels into fractions of the
    // viewport: x = 400 in a width of 800 becomes 0.5.
    if (!scene || !controller || !viewport || viewport->getActualWidth() <= 0 ||
        viewport->getActualHeight() <= 0)
        return objects;
    const ViewCamera::Ray world =
        controller->cameraToViewportRay(x / viewport->getActualWidth(), y / viewport->getActualHeight());
    const RenderFrame& frame = scene->renderFrame();
    Ogre::RaySceneQuery* query = scene->createRayQuery();
    // The origin is converted by the scene's current render frame, because OGRE's world can be
    // shifted to follow the camera; the direction does not depend on that frame. Unit length makes
    // the query's distances true lengths along the ray.
    query->setRay(Ogre::Ray(frame.ogreFromWorld(world.origin), RenderFrame::direction(world.direction.normalized())));
    // With all bits set, the mask rejects no movable that has at least one query flag.
    query->setQueryMask(0xFFFFFFFF);
    // The order of the returned list comes from this sorting alone.
    query->setSortByDistance(true);
    for (const Ogre::RaySceneQueryResultEntry& entry : query->execute()) {
        // OGRE also reports world geometry, for which the movable is null.
        if (!entry.movable)
            continue;
        // The object that owns the movable's node or one above it.
        for (Ogre::SceneNode* node = entry.movable->getParentSceneNode(); node; node = node->getParentSceneNode())
            if (AbstractRenderObject* owner = scene->renderObjectOf(node)) {
                // The closest owner up the node chain is taken; the break keeps owners further up
                // out of the list.
                objects.append(owner);
                break;
            }
    }
    // Destroyed only after the loop, since the results being iterated belong to the query.
    scene->destroyQuery(query);
    return objects;
}

// The old object is unmarked before the new one is marked, so the picker leaves at most one
// hovered. Passing the same object again ends with it hovered.
void ScenePicker::setSelected(AbstractRenderObject* object)
{
    if (mSelected)
        mSelected->setHovered(false);
    mSelected = object;
    if (mSelected)
        mSelected->setHovered(true);
}

// Only compares the address and clears the pointer; nothing is called on the object, and
// forgetting one that is not marked changes nothing.
void ScenePicker::forget(const AbstractRenderObject* object)
{
    if (object == mSelected)
        mSelected = nullptr;
}
