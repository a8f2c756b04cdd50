/*
 * Builds the data the workspace tests run on: a document filled in memory, a dense cloud by
 * formula, and byte records for the stream reader. The values follow from loop indices, so a test
 * can recompute what it expects. buildProject fills a FakeDocument, and its cameras take their
 * temporary path from that document's context, so a ScopedSettings context has to be in place
 * first if a test wants its own folder. Records made with Bytes go through loadRecords, which
 * returns the loaded stream or null.
 */
#include "WorkspaceTestSupport.h"

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "support/SyntheticDataset.h"

#include <QImage>

#include <cmath>
#include <fstream>
#include <sstream>

namespace WorkspaceTest {

// Without `all`, a camera counts only if its engine camera exists and is oriented; the null test
// has to come first.
QVector<WorkspaceCameraPtr> FakeDocument::getCameras(bool all) const
{
    QVector<WorkspaceCameraPtr> out;
    for (const auto& c : cameras)
        if (all || (c->getCamera() && c->getCamera()->isOriented()))
            out.append(c);
    return out;
}

QVector<WorkspaceObject> FakeDocument::getAllWorkspaceObjects() const
{
    QVector<WorkspaceObject> out;
    for (const auto& c : cameras)
        out.append(WorkspaceObject(c));
    for (const auto& c : clouds)
        out.append(WorkspaceObject(c));
    for (const auto& d : drawings)
        out.append(WorkspaceObject(d));
    for (const auto& p : points)
        out.append(WorkspaceObject(p));
    for (const auto& d : distanceList)
        out.append(WorkspaceObject(d));
    return out;
}

// `points` must be above zero when `densification` is, because the parent index is taken modulo
// `points`. Without cameras the visibility list is left untouched.
VeskCore::Pointer0<VeskBramor::StereoPointCloud> makeDenseCloud(
    const std::string& name, int points, int densification,
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->setName(name);
    cloud->positions().resize(3, points);
    cloud->normals().resize(3, points);
    cloud->colors().resize(3, points);
    for (int i = 0; i < points; ++i) {
        // Seven points to a row: point 9 lies at (0.2, 0.2, 0.27).
        cloud->positions().col(i) << 0.1 * (i % 7), 0.2 * (i / 7), 0.03 * i;
        cloud->normals().col(i) << 0.f, 0.f, 1.f;
        // The casts wrap at 256, so point 100 gets (100, 200, 44).
        cloud->colors().col(i) << std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i);
    }
    if (!cameras.empty()) {
        cloud->cameras() = VeskBramor::StereoPointCloud::CameraList(cameras.begin(), cameras.end());
        cloud->visibility().resize(static_cast<std::size_t>(points));
        // Neighbouring cameras in turn: with three cameras, point 2 gets cameras 2 and 0. A single
        // camera gives one entry instead of a repeated one.
        for (int i = 0; i < points; ++i)
            for (int k = 0; k < 2 && k < static_cast<int>(cameras.size()); ++k) {
                VeskBramor::StereoPointCloud::VisibilityEntry entry;
                entry.camera = static_cast<std::uint16_t>((i + k) % cameras.size());
                // At most 249, so the weight fits its byte.
                entry.weight = static_cast<std::uint8_t>(100 + i % 150);
                cloud->visibility()[static_cast<std::size_t>(i)].push_back(entry);
            }
    }
    // This assignment replaces the whole object, so it must precede the resize and the setCol
    // calls.
    cloud->densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud->mainFrame());
    cloud->densificationPositions().resize(3, densification);
    cloud->densificationColors().resize(3, densification);
    cloud->densificationParents().resize(static_cast<std::size_t>(densification));
    for (int j = 0; j < densification; ++j) {
        cloud->densificationPositions().setCol(j, Eigen::Vector3d(0.05 + 0.1 * (j % 7), 0.2 * (j / 7), 0.5));
        cloud->densificationColors().col(j) << 9, 8, 7;
        cloud->densificationParents()[static_cast<std::size_t>(j)] = j % points;
    }
    return cloud;
}

// The context is given the address of the member `store`, which is declared before it and so is
// destroyed after it.
ScopedSettings::ScopedSettings(const std::string& tempFolder)
{
    store.setValue("Workspace", "TempPath", tempFolder + "/");
    context.setSettings(&store);
}

ScopedSettings::~ScopedSettings() = default;

// Needs a writable folder, at least one camera (the distance ends at camera 0) and a document
// without cameras or control points, since indices into `engine` and `document.cameras` are used
// as equal.
void buildProject(FakeDocument& document, const std::string& folder, int cameraCount, int pointCount)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    // Focal length 80 pixels, principal point at the middle of the 64 x 48 image.
    K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
    calibration->setK(K);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> engine;
    for (int i = 0; i < cameraCount; ++i) {
        const std::string photo = folder + "/photo_" + std::to_string(i) + ".png";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40 * i % 255, 90, 160));
        // The photograph must be on disk before loadImage reads it below.
        image.save(QString::fromStdString(photo));
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName("photo_" + std::to_string(i));
        camera->loadImage(photo);
        camera->setCalibration(calibration);
        const double a = 2 * M_PI * i / cameraCount;
        // Radius 5 in x and z, rising 0.5 in y per camera: the second of four stands at (0, 0.5,
        // 5).
        const Eigen::Vector3d centre(5 * std::cos(a), 0.5 * i, 5 * std::sin(a));
        // Looking at the origin, image y along -y of the world.
        const Eigen::MatrixXd R = VeskTest::lookAtRotation(centre, Eigen::Vector3d::Zero(), Eigen::Vector3d(0, -1, 0));
        camera->setRotation(R);
        // t = -R * centre sends the centre to the camera's origin. The projection is refreshed
        // once calibration, rotation and translation are set, as projectPoint is called further
        // down.
        camera->setTranslation(-R * centre);
        camera->refreshProjection();
        engine.push_back(camera);
        document.cameras.append(
            WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, document.context().tempPath())));
    }
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    cloud->setName("Sparse Point Cloud");
    for (int j = 0; j < pointCount; ++j) {
        auto* point = new DozuViD::Point;
        point->setPosition(0.1 * (j % 5), 0.1 * (j / 5), 0.05 * j);
        cloud->addPoint(point);
        // One observation per camera: a camera orders its observations by
        // the points' addresses when it is loaded.
        for (std::size_t c = 0; c < engine.size(); ++c) {
            // With three cameras, point 4 is seen by camera 1 alone.
            if (static_cast<int>(c) != j % cameraCount)
                continue;
            auto& camera = engine[c];
            Eigen::Vector2d uv;
            camera->projectPoint(Eigen::Vector3d(point->getPosition()(0), point->getPosition()(1),
                                                 point->getPosition()(2)),
                                 uv, false);
            // The camera's observation is shifted by about 0.56 pixels from the projection, while
            // the point keeps the unshifted one, so the two differ on purpose.
            camera->addPoint(point, uv + Eigen::Vector2d(0.25, -0.5));
            point->addObservation(camera.get(), Eigen::MatrixXd(uv));
            point->addCamera(camera.get());
        }
    }
    document.clouds.append(WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {{"MaxResolution", "4000"}})));

    for (int k = 0; k < 2; ++k) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(k ? "Bod B" : "Point A");
        point->setRelatedObject(WorkspaceObject::meta());
        // With three cameras the first point is measured in cameras 0 and 1, the second in 1 and
        // 2; one camera gives one measurement each.
        for (int i = 0; i < 2 && i < cameraCount; ++i) {
            Eigen::Vector2d uv;
            engine[static_cast<std::size_t>((i + k) % cameraCount)]->projectPoint(Eigen::Vector3d(0.3 * k, 0.2, 0.1), uv, true);
            point->addMeasurement(*document.cameras[(i + k) % cameraCount], uv);
        }
        document.points.append(point);
    }
    // The ends are of two kinds: the first control point and the first camera.
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    distance->setFirstControlPoint(document.points[0]);
    distance->setSecondCamera(document.cameras[0]);
    document.distanceList.append(distance);

    VeskCore::Pointer0<Drawing::Polyline> line(new Drawing::Polyline);
    line->addPoint({0, 0, 0});
    line->addPoint({1, 2, 3});
    WorkspaceDrawingElementPtr drawing(new WorkspaceDrawingElement(line));
    drawing->addPolyline(line);
    drawing->setColor(QColor(10, 20, 30, 200));
    document.drawings.append(drawing);

    // These values differ from FakeDocument's defaults, so a field that was carried over can be
    // told from one left alone. The box keeps its default orientation of four zeros.
    document.unit = QString::fromUtf8("metry");
    document.projection = "UTM 33N";
    document.scale = 2.5;
    document.box.halfExtents = Eigen::Vector3d(4, 5, 6);
    CameraKeyPoint key;
    key.position = {1, 2, 3};
    key.time = 1.5f;
    document.keyPoints.append(key);
}

// The length written is the unpadded one; zeros then fill up to a multiple of four. Five
// characters take 4 + 5 + 3 bytes, and eight get no padding thanks to the outer modulo.
Bytes& Bytes::text(const std::string& s)
{
    i32(static_cast<std::int32_t>(s.size()));
    data += s;
    data.append((4 - s.size() % 4) % 4, '\0');
    return *this;
}

Bytes& Bytes::head(const std::string& classId, std::uint32_t id, const std::string& name, bool topLevel)
{
    if (topLevel)
        text("Top Level");
    text(classId);
    u32(id);
    return text(name);
}

// The size passed to load counts the tag as well as the records. The context is set before loading
// so that it is there while records are read.
std::unique_ptr<VeskCore::InStream> loadRecords(const std::string& tag, const std::string& records,
                                                const ApplicationContext* context)
{
    const std::string all = tag + records;
    std::istringstream in(all);
    auto stream = std::make_unique<VeskCore::InStream>();
    stream->setContext(context);
    if (!stream->load(in, all.size(), "Pelvar_0430", 1))
        return nullptr;
    return stream;
}

// A file that can't be opened gives an empty string, the same as an empty file. Binary mode keeps
// line endings as stored.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace WorkspaceTest
