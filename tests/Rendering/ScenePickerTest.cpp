// The scene picker: the order of kinds, the widening radii
// of the clouds, the densification refinement, mesh intersections, the
// cameras that see the hit, and the objects marked under the mouse.
#include <gtest/gtest.h>

#include <cmath>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/PickingView.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Rendering/RenderDocument/ScenePicker.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/SingleManualObject.h"
#include "Rendering/Viewport/Viewport.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using PickedCameras = std::vector<DozuViD::Camera*>;

// A document with OGRE up, a hidden view and five engine cameras that the
// elements' points and vertices name.
struct PickingScene {
    PickingScene()
    {
        for (auto& camera : cameras)
            camera = VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera);
        context.setViewport(&render);
        available = render.initializeOgre(OgreScene::defaultPluginFolder());
        viewport = render.viewport().createViewport(0, 320, 240);
        render.initializeScene(RenderingTest::programFolder());
    }

    // A ray straight down -z through (x, y) from height z.
    static PickingRay down(double x, double y, double z = 10.0)
    {
        return PickingRay{Eigen::Vector3d(x, y, z), -Eigen::Vector3d::UnitZ()};
    }

    WorkspacePointCloudPtr addSparse(const std::vector<Eigen::Vector3d>& points,
                                     const std::vector<std::vector<int>>& seenBy = {})
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto* point = new DozuViD::Point;
            point->setPosition(points[i].x(), points[i].y(), points[i].z());
            if (i < seenBy.size())
                for (int c : seenBy[i])
                    point->addCamera(cameras[std::size_t(c)].get());
            cloud->addPoint(point);
        }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName("Sparse");
        addPointCloud(document, element);
        return element;
    }

    // Main points with their visibility (camera numbers), densification
    // points with their main point.
    WorkspaceStereoPointCloudPtr addDense(const std::vector<Eigen::Vector3d>& main,
                                          const std::vector<std::vector<int>>& seenBy,
                                          const std::vector<Eigen::Vector3d>& densification = {},
                                          const std::vector<int>& parents = {})
    {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions().resize(3, Eigen::Index(main.size()));
        cloud->colors().resize(3, Eigen::Index(main.size()));
        cloud->normals().resize(3, Eigen::Index(main.size()));
        for (std::size_t i = 0; i < main.size(); ++i) {
            cloud->positions().col(Eigen::Index(i)) = main[i];
            cloud->colors().col(Eigen::Index(i)) << 0, 255, 0;
            cloud->normals().col(Eigen::Index(i)) << 0.0f, 0.0f, 1.0f;
        }
        cloud->densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud->mainFrame());
        cloud->densificationPositions().resize(3, Eigen::Index(densification.size()));
        cloud->densificationColors().resize(3, Eigen::Index(densification.size()));
        for (std::size_t j = 0; j < densification.size(); ++j) {
            cloud->densificationPositions().setCol(Eigen::Index(j), densification[j]);
            cloud->densificationColors().col(Eigen::Index(j)) << 0, 0, 255;
            cloud->densificationParents().push_back(parents[j]);
        }
        if (!seenBy.empty()) {
            std::vector<VeskBramor::StereoPointCloud::VisibilityList> visibility(main.size());
            for (std::size_t i = 0; i < seenBy.size(); ++i)
                for (int c : seenBy[i]) {
                    VeskBramor::StereoPointCloud::VisibilityEntry entry;
                    entry.camera = std::uint16_t(c);
                    visibility[i].push_back(entry);
                }
            cloud->setCameras({cameras.begin(), cameras.end()}, visibility);
        }
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
        element->setName("Dense");
        addStereoPointCloud(document, element);
        return element;
    }

    // Triangles with the visibility group of each vertex (camera numbers).
    WorkspaceStereoMeshPtr addMesh(const Eigen::MatrixXd& vertices, const std::vector<std::uint32_t>& triangles,
                                   const std::vector<std::vector<std::uint16_t>>& vertexCameras = {})
    {
        VeskBramor::StereoMesh::IndexVector indices(Eigen::Index(triangles.size()));
        for (std::size_t i = 0; i < triangles.size(); ++i)
            indices(Eigen::Index(i)) = triangles[i];
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
            new VeskBramor::StereoMesh(vertices, indices, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
        if (!vertexCameras.empty()) {
            mesh->cameraList() = {cameras.begin(), cameras.end()};
            mesh->visibilityGroups() = vertexCameras;
            mesh->vertexGroups().clear();
            for (std::size_t v = 0; v < vertexCameras.size(); ++v)
                mesh->vertexGroups().push_back(std::int32_t(v));
        }
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
        element->setName("Mesh");
        addStereoMesh(document, element);
        return element;
    }

    // A square of side 2 around the centre, level.
    WorkspaceStereoTexturedMeshPtr addTexturedSquare(const Eigen::Vector3d& centre)
    {
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
        mesh->mVertices.resize(3, 4);
        mesh->mVertices << -1, 1, 1, -1, 1, 1, -1, -1, 0, 0, 0, 0;
        mesh->mVertices.colwise() += centre;
        mesh->mTriangles.resize(6);
        mesh->mTriangles << 0, 1, 2, 0, 2, 3;
        mesh->mTexCoords = Eigen::MatrixXf::Zero(2, 4);
        WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(mesh));
        element->setName("Textured");
        addStereoTexturedMesh(document, element);
        return element;
    }

    PickedCameras named(std::initializer_list<int> numbers) const
    {
        PickedCameras list;
        for (int n : numbers)
            list.push_back(cameras[std::size_t(n)].get());
        return list;
    }

    std::array<VeskCore::Pointer0<DozuViD::Camera>, 5> cameras;
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    bool available = false;
    Viewport* viewport = nullptr;
};

// Records the marking calls it gets.
class HoverRecorder : public SingleManualObject {
public:
    explicit HoverRecorder(std::vector<bool>& calls)
        : SingleManualObject(RenderObjectType::Camera, "Hover recorder"), mCalls(calls)
    {
    }
    void update(bool) override {}
    void setHovered(bool hovered) override { mCalls.push_back(hovered); }

private:
    std::vector<bool>& mCalls;
};

} // namespace

// Textured meshes, then meshes, dense clouds and sparse clouds: the first
// visible one hit wins even when a later kind lies nearer the viewer;
// hidden objects are never picked, and a miss writes nothing.
TEST(ScenePicker, KindsInOrderOnlyVisibleAndAMissWritesNothing)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    PickingScene s;
    ASSERT_TRUE(s.available);
    const WorkspaceStereoTexturedMeshPtr textured = s.addTexturedSquare(Eigen::Vector3d(0, 0, 0));
    Eigen::MatrixXd triangle(3, 3);
    triangle << -2, 2, 0, -2, -2, 2, -1, -1, -1;
    const WorkspaceStereoMeshPtr mesh = s.addMesh(triangle, {0, 1, 2});
    const WorkspaceStereoPointCloudPtr dense = s.addDense({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {});
    const WorkspacePointCloudPtr sparse = s.addSparse({{0, 0, 8}, {1, 0, 8}});
    struct Step {
        AbstractRenderObject* hidden;
        WorkspaceObject expected;
        Eigen::Vector3d point;
    };
    const Step steps[] = {
        {nullptr, WorkspaceObject(textured), {0, 0, 0}},
        {s.render.scene().stereoTexturedMeshRenderObject(textured.get()), WorkspaceObject(mesh), {0, 0, -1}},
        {s.render.scene().stereoMeshRenderObject(mesh.get()), WorkspaceObject(dense), {0, 0, 5}},
        {s.render.scene().stereoPointCloudRenderObject(dense.get()), WorkspaceObject(sparse), {0, 0, 8}},
    };
    for (const Step& step : steps) {
        if (step.hidden)
            s.render.setRenderObjectVisible(step.hidden, false);
        Eigen::VectorXd point;
        WorkspaceObject hit;
        ASSERT_TRUE(s.render.picker().pick(PickingScene::down(0, 0), point, nullptr, &hit));
        EXPECT_TRUE(hit == step.expected) << hit.displayName().toStdString();
        ASSERT_EQ(point.size(), 3);
        EXPECT_LT((point - step.point).norm(), 1e-12) << point.transpose();
    }
    s.render.setRenderObjectVisible(s.render.scene().pointCloudRenderObject(sparse.get()), false);
    Eigen::VectorXd untouched = Eigen::Vector3d(7, 7, 7);
    PickedCameras cameras = s.named({4});
    WorkspaceObject object(mesh);
    EXPECT_FALSE(s.render.picker().pick(PickingScene::down(0, 0), untouched, &cameras, &object));
    EXPECT_EQ(untouched, Eigen::VectorXd(Eigen::Vector3d(7, 7, 7)));
    EXPECT_EQ(cameras, s.named({4}));
    EXPECT_TRUE(object == WorkspaceObject(mesh));
}

// A sparse cloud is tried with the radii r, 5r, ... 37r (r its mean point
// radius): a point 3r off the ray is found, one 37.5r off never; points
// behind the origin are not picked; the hit brings its point's cameras.
TEST(ScenePicker, SparseCloudRadiiAndSides)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    PickingScene s;
    ASSERT_TRUE(s.available);
    // Two points on the z axis, 2 apart: r = 1.
    const WorkspacePointCloudPtr cloud = s.addSparse({{0, 0, 0}, {0, 0, -2}}, {{3, 1}, {2}});
    struct Case {
        PickingRay ray;
        bool hit;
        Eigen::Vector3d point;
    };
    const Case cases[] = {
        {PickingScene::down(0, 3.0), true, {0, 0, 0}},
        {PickingScene::down(36.9, 0), true, {0, 0, 0}},
        {PickingScene::down(37.5, 0), false, {}},
        {PickingScene::down(0, 0.5, -1.0), true, {0, 0, -2}},
        {PickingScene::down(0, 0.5, -5.0), false, {}},
    };
    for (const Case& c : cases) {
        Eigen::VectorXd point;
        ASSERT_EQ(s.render.picker().pick(c.ray, point), c.hit) << c.ray.origin.transpose();
        if (c.hit)
            EXPECT_LT((point - c.point).norm(), 1e-12) << point.transpose();
    }
    Eigen::VectorXd point;
    PickedCameras cameras;
    WorkspaceObject element;
    ASSERT_TRUE(s.render.picker().pick(PickingScene::down(0, 0.5), point, &cameras, &element));
    PickedCameras expected = s.named({3, 1});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cameras, expected) << "the point's cameras, in the order of its set";
    EXPECT_TRUE(element == WorkspaceObject(cloud));

    // Of two clouds under the ray, the one first in address order.
    const WorkspacePointCloudPtr second = s.addSparse({{0, 0, 0}, {0, 0, -2}});
    const WorkspaceObject first = cloud.get() < second.get() ? WorkspaceObject(cloud) : WorkspaceObject(second);
    ASSERT_TRUE(s.render.picker().pick(PickingScene::down(0, 0.5), point, nullptr, &element));
    EXPECT_TRUE(element == first);
}

// A dense cloud widens its radius in steps of N / (N + M) of its spacing:
// with as many densification points as main points the first radius is
// half the spacing and finds a far point 0.4 s off the ray before a near
// one 0.9 s off; among the hit's densification points the one nearest the
// line is returned, with the main point's cameras.
TEST(ScenePicker, DenseCloudRadiiAndDensification)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const std::vector<Eigen::Vector3d> main = {{0, 0, -5}, {1, 0, 0}, {1, 1, 0}, {0, 1, -5}};
    const std::vector<std::vector<int>> seenBy = {{2, 0}, {1}, {1}, {3}};
    PickingScene s;
    ASSERT_TRUE(s.available);
    const WorkspaceStereoPointCloudPtr plain = s.addDense(main, seenBy);
    const double spacing = plain->getStereoPointCloud()->getAverageSpacing();
    ASSERT_GT(spacing, 0.5 / 1.3) << "the ray below needs 0.5 s <= 1 <= 1.3 s";
    ASSERT_LT(spacing, 2.0);
    // The ray 0.4 s from main point 0 and 0.9 s from main point 1 (1 apart
    // in x and y).
    const double a = 0.4 * spacing, b = 0.9 * spacing;
    const double x = (1.0 + a * a - b * b) / 2.0;
    ASSERT_GE(a * a, x * x);
    const double y = -std::sqrt(a * a - x * x);
    Eigen::VectorXd point;
    ASSERT_TRUE(s.render.picker().pick(PickingScene::down(x, y), point));
    EXPECT_LT((point - main[1]).norm(), 1e-12) << "step 1: radius s takes both, the nearer along the ray wins";

    s.render.setRenderObjectVisible(s.render.scene().stereoPointCloudRenderObject(plain.get()), false);
    // Main point 0's densification points, one nearer the line than it.
    const Eigen::Vector3d nearest(x + 0.05, y, -4.0);
    s.addDense(main, seenBy, {{x + 0.3, y, -4.5}, nearest, {5, 5, 0}, {6, 6, 0}}, {0, 0, 1, 2});
    PickedCameras cameras;
    ASSERT_TRUE(s.render.picker().pick(PickingScene::down(x, y), point, &cameras));
    // Densification points are held to float precision in the cloud's frame.
    EXPECT_LT((point - nearest).norm(), 1e-6) << point.transpose();
    EXPECT_EQ(cameras, s.named({2, 0})) << "the main point's cameras";
}

// A mesh hit is the intersection inside the triangle, with the cameras of
// the corner nearest the ray; a triangle behind the origin is hit too.
TEST(ScenePicker, MeshHitIsTheIntersectionWithTheNearestCornersCameras)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    PickingScene s;
    ASSERT_TRUE(s.available);
    Eigen::MatrixXd triangle(3, 3);
    triangle << 0, 4, 0, 0, 0, 4, 0, 0, 0;
    s.addMesh(triangle, {0, 1, 2}, {{1, 0}, {2}, {3}});
    for (double originZ : {10.0, -5.0}) {
        Eigen::VectorXd point;
        PickedCameras cameras;
        ASSERT_TRUE(s.render.picker().pick(PickingScene::down(1.0, 0.5, originZ), point, &cameras)) << originZ;
        EXPECT_LT((point - Eigen::Vector3d(1.0, 0.5, 0.0)).norm(), 1e-12) << point.transpose();
        EXPECT_EQ(cameras, s.named({1, 0}));
    }
}

// A textured mesh keeps no visibility: its hit takes the cameras of the
// first sparse cloud's point nearest to it, and none without a sparse
// cloud (the list is left as it was).
TEST(ScenePicker, TexturedMeshTakesTheCamerasOfTheNearestSparsePoint)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    PickingScene s;
    ASSERT_TRUE(s.available);
    s.addTexturedSquare(Eigen::Vector3d(0, 0, 0));
    Eigen::VectorXd point;
    PickedCameras cameras = s.named({4});
    ASSERT_TRUE(s.render.picker().pick(PickingScene::down(0.5, 0.5), point, &cameras));
    EXPECT_EQ(cameras, s.named({4}));
    const WorkspacePointCloudPtr sparse = s.addSparse({{-3, -3, 0}, {0.6, 0.4, 0.2}}, {{0}, {2}});
    s.render.setRenderObjectVisible(s.render.scene().pointCloudRenderObject(sparse.get()), false);
    cameras.clear();
    ASSERT_TRUE(s.render.picker().pick(PickingScene::down(0.5, 0.5), point, &cameras));
    EXPECT_LT((point - Eigen::Vector3d(0.5, 0.5, 0)).norm(), 1e-12);
    EXPECT_EQ(cameras, s.named({2}));
}

// The marked object gets its highlight off before the next one's on (the
// same object again: off, then on); a removed object is no longer marked;
// the ray through a pixel lists the camera drawn there.
TEST(ScenePicker, MarkedObjectAndObjectsUnderAPixel)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    PickingScene s;
    ASSERT_TRUE(s.available);
    std::vector<bool> calls;
    auto* recorder = new HoverRecorder(calls);
    s.render.scene().addRenderObject(recorder);
    s.render.picker().setSelected(recorder);
    s.render.picker().setSelected(recorder);
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
    s.render.scene().removeRenderObject(recorder);
    EXPECT_EQ(s.render.picker().selected(), nullptr);

    // An oriented 640 x 480 camera at the origin looking down, seen from
    // above.
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd k(3, 3);
    k << 300, 0, 320, 0, 300, 240, 0, 0, 1;
    calibration->setK(k);
    VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
    engine->setImagePath("down.jpg", 640, 480);
    engine->setCalibration(calibration);
    Eigen::MatrixXd R(3, 3);
    R << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    engine->setRotation(R);
    engine->setTranslation(Eigen::Vector3d::Zero());
    engine->refreshProjection();
    DozuViD::PointCloud seen;
    auto* point = new DozuViD::Point;
    seen.addPoint(point);
    engine->addPoint(point, Eigen::Vector2d::Zero());
    const WorkspaceCameraPtr camera(new WorkspaceCamera(engine, nullptr, 0, 0));
    addCamera(s.document, camera);
    CameraRenderObject* object = s.render.scene().cameraRenderObject(camera.get());
    ASSERT_NE(object, nullptr);
    s.viewport->lookAt(Eigen::Vector3d(0, 0, 3), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY());
    // The bounds the query tests are those of the last frame.
    s.render.capture().grabImage(320, 240, false);
    const QVector<AbstractRenderObject*> centre = s.render.picker().objectsAt(160, 120);
    EXPECT_TRUE(centre.contains(object));
    EXPECT_FALSE(s.render.picker().objectsAt(5, 5).contains(object));
}
