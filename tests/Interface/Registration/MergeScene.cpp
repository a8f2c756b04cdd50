/*
 * Builds repeatable synthetic photo projects whose geometry is known exactly, as ground truth for
 * registration tests. The constructor loads a rendered scene and draws world points from it with a
 * fixed seed; build() then reads those members without changing them, so several documents can be
 * filled from one Ring and stay comparable. Visibility is decided in world coordinates with the
 * scene's own cameras, and the frame is applied only to what is stored in the document. The order
 * of the drawn points matters, because the sparse cloud, the dense cloud and the meshes address
 * them by index.
 */
#include "Interface/Registration/MergeScene.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <QImage>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Registration/IcpScene.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace MergeTest {

namespace {

// Writes uv even when the answer is false, so callers use it only after a true result. The depth
// test is needed because a point behind the camera can still project inside the image. The margin
// is strict: with a width of 640, x must lie between 5 and 635.
bool sees(const VeskTest::SceneCamera& view, const VeskTest::RenderedScene& scene, const Eigen::Vector3d& X,
          Eigen::Vector2d& uv)
{
    uv = view.project(X, false);
    return view.depth(X) > 0.5 && uv.x() > 5 && uv.y() > 5 && uv.x() < scene.width - 5 && uv.y() < scene.height - 5;
}

} // namespace

Ring::Ring() : scene(VeskTest::loadScene("object_ring"))
{
    for (const auto& a : scene.cameras)
        for (const auto& b : scene.cameras)
            sceneSize = std::max(sceneSize, (a.centre() - b.centre()).norm());
    // Points 2.5 m in front of shared views 10..13, off their axes.
    const int shared[] = {10, 11, 12, 13};
    for (int v : shared) {
        const VeskTest::SceneCamera& c = scene.cameras[static_cast<std::size_t>(v)];
        const Eigen::Vector3d ray =
            c.K.inverse() * Eigen::Vector3d(0.4 * scene.width + 20 * v, 0.55 * scene.height, 1.0);
        // Inverts x = R X + t. The ray has third component 1, so the factor 2.5 is the depth along
        // the viewing axis, not the distance from the centre.
        controlPoints.push_back(c.R.transpose() * (2.5 * ray - c.t));
    }
    // Points inside the ring, each seen by at least three views.
    std::mt19937 draw(7);
    const auto unit = [&draw] { return (draw() % 100000) / 100000.0; };
    while (points.size() < 1200) {
        const VeskTest::SceneCamera& from = scene.cameras[draw() % scene.cameras.size()];
        const Eigen::Vector3d ray = from.K.inverse() * Eigen::Vector3d(unit() * scene.width, unit() * scene.height, 1.0);
        const Eigen::Vector3d X = from.R.transpose() * ((1.8 + 1.6 * unit()) * ray - from.t);
        int seen = 0;
        Eigen::Vector2d uv;
        // The view the point was drawn from is tested too and normally counts as one of the three,
        // unless the pixel fell in the 5 pixel border.
        for (const VeskTest::SceneCamera& view : scene.cameras)
            seen += sees(view, scene, X, uv) ? 1 : 0;
        if (seen >= 3)
            points.push_back(X);
    }
    const VeskTest::SceneCamera& c = scene.cameras[18];
    // Lies on the centre pixel of view 18 at depth 2.2. View 18 belongs to the second half (9..23)
    // but not to the first (0..14).
    extra = c.R.transpose() * (2.2 * (c.K.inverse() * Eigen::Vector3d(0.5 * scene.width, 0.5 * scene.height, 1.0)) - c.t);
}

std::vector<int> Ring::firstHalf()
{
    std::vector<int> v(15);
    for (int i = 0; i < 15; ++i)
        v[static_cast<std::size_t>(i)] = i;
    return v;
}

std::vector<int> Ring::secondHalf()
{
    std::vector<int> v(15);
    for (int i = 0; i < 15; ++i)
        v[static_cast<std::size_t>(i)] = 9 + i;
    return v;
}

Eigen::Matrix3Xd Ring::densePoints() const
{
    Eigen::Matrix3Xd m(3, 100);
    for (int i = 0; i < 100; ++i)
        m.col(i) = points[static_cast<std::size_t>(i)];
    return m;
}

// Takes points 100..102, directly after those of densePoints(), so the two sets share no index.
Eigen::Matrix3Xd Ring::meshPoints() const
{
    Eigen::Matrix3Xd m(3, 3);
    for (int i = 0; i < 3; ++i)
        m.col(i) = points[static_cast<std::size_t>(100 + i)];
    return m;
}

int Ring::viewOf(const std::string& imagePath)
{
    // Searches from the end so that a folder name containing "photo_" does not matter. The 6 skips
    // that prefix, and atoi stops at the dot: "photo_12.png" gives 12.
    const std::size_t at = imagePath.rfind("photo_");
    return at == std::string::npos ? -1 : std::atoi(imagePath.c_str() + at + 6);
}

// Needs a non-empty list of views that are valid indices into the scene's cameras, and an existing
// folder for the photos.
void Ring::build(WorkspaceDocument& document, const std::vector<int>& views, const Frame& frame,
                 const std::string& photoFolder, bool extras, bool features) const
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(90, 120, 150));
    std::vector<WorkspaceCameraPtr> cameras;
    for (int v : views) {
        const VeskTest::SceneCamera& view = scene.cameras[static_cast<std::size_t>(v)];
        // Moves the camera along with the world: with R' = R Q^T and c' = s Q c + o, a moved point
        // has camera coordinates R'(p' - c') = s R (X - c). The scale cancels in the projection,
        // so the pixels computed from the unmoved scene remain exact in any frame with a rotation
        // Q.
        const Eigen::Matrix3d R = view.R * frame.Q.transpose();
        const Eigen::Vector3d c = frame.apply(view.centre());
        const WorkspaceCameraPtr camera =
            PhotoViewsTest::makeSyntheticCamera(view.name, view.K, R, -R * c, scene.width, scene.height);
        const std::string file = photoFolder + "/photo_" + std::to_string(v) + ".png";
        photo.save(QString::fromStdString(file));
        camera->getCamera()->setImagePath(file, static_cast<std::uint32_t>(scene.width),
                                          static_cast<std::uint32_t>(scene.height));
        camera->setSaveImageAsPath(true);
        // As an added photo has, for the photo lists.
        camera->thumbnail() = photo.convertToFormat(QImage::Format_ARGB32);
        cameras.push_back(camera);
        addCamera(document, camera);
    }
    // Turns a view number into its position in views, which is also its position in cameras: in
    // the second half, view 12 is at 3.
    const auto indexOf = [&views](int v) {
        return static_cast<std::size_t>(std::find(views.begin(), views.end(), v) - views.begin());
    };
    // The world points seen by at least three of the views.
    std::mt19937 noise(11 + static_cast<unsigned>(views.front()));
    std::normal_distribution<float> gauss;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    std::vector<float> descriptor(DozuViD::FeaturePointFrame::kDescriptorSize);
    std::vector<float> noisy(descriptor.size());
    const auto normalised = [](std::vector<float>& v) {
        double n = 0;
        for (float x : v)
            n += double(x) * x;
        for (float& x : v)
            x = static_cast<float>(x / std::sqrt(n));
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3d& X = points[i];
        std::vector<std::pair<std::size_t, Eigen::Vector2d>> seen;
        Eigen::Vector2d uv;
        for (int v : views)
            if (sees(scene.cameras[static_cast<std::size_t>(v)], scene, X, uv))
                seen.emplace_back(indexOf(v), uv);
        // The constructor counted views of the whole ring, so a point may have too few within this
        // project and be left out.
        if (seen.size() < 3)
            continue;
        // Seeded by the index in points, not by the id in this cloud: ids shift with the points
        // left out and differ between projects, while the index names the same world point in
        // both.
        std::mt19937 own(1000 + static_cast<unsigned>(i));
        for (float& x : descriptor)
            x = gauss(own);
        normalised(descriptor);
        auto* point = new DozuViD::Point;
        const Eigen::Vector3d p = frame.apply(X);
        point->setPosition(p(0), p(1), p(2));
        // Read before the point is appended, so ids run from 0 without gaps and equal the position
        // in the cloud.
        point->setId(static_cast<std::int32_t>(cloud->size()));
        for (const auto& s : seen) {
            const VeskCore::Pointer0<DozuViD::Camera>& camera = cameras[s.first]->getCamera();
            Eigen::MatrixXd o(2, 1);
            o << s.second(0), s.second(1);
            // The link is entered on both sides, point to camera and camera to point, with the
            // same pixel.
            point->addObservation(camera.get(), o);
            point->addCamera(camera.get());
            camera->addPoint(point, s.second);
            if (features) {
                for (std::size_t k = 0; k < noisy.size(); ++k)
                    noisy[k] = descriptor[k] + 0.02f * gauss(noise);
                normalised(noisy);
                point->addFeaturePoint(new DozuViD::FeaturePointFrame(
                    camera, static_cast<float>(s.second(0)), static_cast<float>(s.second(1)), 2.0f, 0.0f, noisy.data(),
                    10.0f + static_cast<float>(i % 50), true, static_cast<unsigned char>(i % 4)));
            }
        }
        cloud->getPoints().push_back(point);
    }
    addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {})));

    const auto addPoint = [&](const std::string& name, const Eigen::Vector3d& X, std::size_t most,
                              const Eigen::Vector3d& position) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        Eigen::Vector2d uv;
        // The limit is tested first, so a point keeps the earliest views in the list that see it.
        // The position is a separate argument and may disagree with the measurements.
        for (int v : views)
            if (point->measurementCameras().size() < most && sees(scene.cameras[static_cast<std::size_t>(v)], scene, X, uv))
                point->addMeasurement(*cameras[indexOf(v)], Eigen::VectorXd(uv));
        point->setPosition(Eigen::VectorXd(position));
        addControlPoint(document, point);
    };
    // 99 exceeds the 15 views of a half, so here it sets no limit.
    for (std::size_t k = 0; k < controlPoints.size(); ++k)
        addPoint("CP" + std::to_string(k + 1), controlPoints[k], 99, frame.apply(controlPoints[k]));
    if (extras) {
        // Both use the same world point. "Extra" is put at the origin of the project's frame
        // instead of its true place, whereas "Single" has the true position but one measurement at
        // most.
        addPoint("Extra", extra, 2, Eigen::Vector3d::Zero());
        addPoint("Single", extra, 1, frame.apply(extra));
        // Takes the matrix by value, so the columns are overwritten in a copy.
        const auto inFrame = [&frame](Eigen::Matrix3Xd m) {
            for (Eigen::Index i = 0; i < m.cols(); ++i)
                m.col(i) = frame.apply(m.col(i));
            return m;
        };
        IcpTest::addCloud(document, "Dense", inFrame(densePoints()));
        IcpTest::addMesh(document, "Mesh", inFrame(meshPoints()));
        Eigen::MatrixXf uv(2, 3);
        // Filled row by row: the columns, one per corner, are (0,0), (1,0) and (0,1). The indices
        // 0, 1, 2 below join the three points into one triangle.
        uv << 0, 1, 0, 0, 0, 1;
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh(
            Eigen::MatrixXd(inFrame(meshPoints())), VeskBramor::StereoTexturedMesh::IndexColumn::LinSpaced(3, 0, 2), uv,
            Eigen::MatrixXf(), MobImage<unsigned char>(4, 4, 3, 1, 200)));
        WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(textured));
        element->setName("Textured");
        addStereoTexturedMesh(document, element);
    }
}

} // namespace MergeTest
