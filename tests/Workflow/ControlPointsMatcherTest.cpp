// The control-point matcher on the object ring's truth (a point marked in
// two photos is found in a third) and on small rail rigs whose pictures are
// made to expose the rules: a flat reference window, equal scores along a
// periodic pattern, the reference of equal shared counts, and the refusals.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoSceneSupport.h"
#include "VeskCore/Math/EpipolarSegment.h"
#include "Workflow/ControlPointsMatcher.h"
#include "Workspace/WorkspaceCamera.h"
#include "support/LogCapture.h"
#include "support/RenderedScene.h"
#include "support/SyntheticDataset.h"
#include "support/TempFolder.h"

namespace {

const Eigen::Matrix3d kRailK = (Eigen::Matrix3d() << 500, 0, 320, 0, 500, 240, 0, 0, 1).finished();

// A camera at (x, 0, 0) looking at (0, 0, 5), its photo the picture saved
// under the folder. Every centre lies in the plane y = 0, so a point of that
// plane has the row 240 as its epipolar line in every photo.
WorkspaceCameraPtr railCamera(const std::string& folder, const std::string& name, double x, const QImage& picture)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    calibration->setK(Eigen::MatrixXd(kRailK));
    calibration->setWidth(picture.width());
    calibration->setHeight(picture.height());
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName(name);
    const std::string path = folder + "/" + name + ".png";
    picture.save(QString::fromStdString(path));
    camera->setImagePath(path, static_cast<std::uint32_t>(picture.width()),
                         static_cast<std::uint32_t>(picture.height()));
    camera->setCalibration(calibration);
    const Eigen::Vector3d eye(x, 0, 0);
    const Eigen::Vector3d z = (Eigen::Vector3d(0, 0, 5) - eye).normalized();
    const Eigen::Vector3d y(0, 1, 0);
    const Eigen::Vector3d xAxis = y.cross(z).normalized();
    Eigen::Matrix3d R;
    R.row(0) = xAxis;
    R.row(1) = z.cross(xAxis);
    R.row(2) = z;
    camera->setRotation(Eigen::MatrixXd(R));
    camera->setTranslation(Eigen::VectorXd(-R * eye));
    return WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0));
}

QImage flatPicture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    return image;
}

// Grey noise fixed by the seed; with a period, columns repeat every period
// pixels and rows are equal (a pattern that only changes along x).
QImage texturedPicture(unsigned seed, int period = 0)
{
    QImage image(640, 480, QImage::Format_RGB32);
    VeskTest::SyntheticRandom random(seed);
    std::vector<int> columns(640);
    for (int& c : columns)
        c = static_cast<int>(random.uniform(0.0, 255.0));
    for (int y = 0; y < 480; ++y) {
        std::vector<int> row(640);
        for (int x = 0; x < 640; ++x)
            row[static_cast<std::size_t>(x)] =
                period > 0 ? columns[static_cast<std::size_t>(x % period)] : static_cast<int>(random.uniform(0.0, 255.0));
        for (int x = 0; x < 640; ++x)
            image.setPixel(x, y, qRgb(row[x], row[x], row[x]));
    }
    return image;
}

// The photo of the rail camera at (x, 0, 0) of a wall at z = 5 whose grey
// repeats along x every `period` metres.
QImage wallPicture(double x, double period)
{
    const Eigen::Vector3d eye(x, 0, 0);
    const Eigen::Vector3d z = (Eigen::Vector3d(0, 0, 5) - eye).normalized();
    const Eigen::Vector3d xAxis = Eigen::Vector3d(0, 1, 0).cross(z).normalized();
    Eigen::Matrix3d R;
    R.row(0) = xAxis;
    R.row(1) = z.cross(xAxis);
    R.row(2) = z;
    const Eigen::Matrix3d toRay = R.transpose() * kRailK.inverse();
    QImage image(640, 480, QImage::Format_RGB32);
    for (int v = 0; v < 480; ++v)
        for (int u = 0; u < 640; ++u) {
            const Eigen::Vector3d ray = toRay * Eigen::Vector3d(u, v, 1);
            const double wallX = x + ray(0) * (5.0 / ray(2)), phase = 2 * M_PI * wallX / period;
            const int grey = static_cast<int>(128 + 60 * std::sin(phase) + 40 * std::sin(2 * phase + 1.0));
            image.setPixel(u, v, qRgb(grey, grey, grey));
        }
    return image;
}

// Tie points seen by the given cameras at their true pixels.
void addTiePoints(std::vector<std::unique_ptr<DozuViD::Point>>& keep, const std::vector<WorkspaceCameraPtr>& seeing,
                  int count, double firstX)
{
    for (int k = 0; k < count; ++k) {
        keep.push_back(std::make_unique<DozuViD::Point>());
        DozuViD::Point* point = keep.back().get();
        point->getPosition() = Eigen::Vector3d(firstX + 0.1 * k, 0.05 * k, 5.0);
        for (const WorkspaceCameraPtr& camera : seeing) {
            Eigen::Vector2d uv;
            camera->getCamera()->projectPoint(Eigen::Vector3d(point->getPosition().col(0)), uv, false);
            camera->getCamera()->addPoint(point, uv);
            point->addCamera(camera->getCamera().get());
        }
    }
}

Eigen::VectorXd mark(const WorkspaceCameraPtr& camera, const Eigen::Vector3d& X)
{
    Eigen::Vector2d uv;
    camera->getCamera()->projectPoint(X, uv, false);
    return Eigen::VectorXd(uv);
}

// The first point of the search interval around a target mark e: the
// parameter of e on the target's epipolar line of m, less the range, clipped.
Eigen::Vector2d intervalStart(const WorkspaceCameraPtr& reference, const Eigen::Vector2d& m,
                              const WorkspaceCameraPtr& target, const Eigen::Vector2d& e, double range)
{
    VeskCore::EpipolarSegment segment(reference->getCamera()->getProjectionMatrix(),
                                      target->getCamera()->getProjectionMatrix());
    segment.setImageSize(640, 480, 3);
    EXPECT_TRUE(segment.compute(m(0), m(1)));
    const Eigen::Vector3d s = segment.getStart().head<3>(), d = segment.getDirection().head<3>();
    const double t = std::max(segment.getStartExtent(), -((s - Eigen::Vector3d(e(0), e(1), 1)).dot(d)) / d.dot(d) - range);
    const Eigen::Vector3d c = s + t * d;
    return Eigen::Vector2d(c(0) / c(2), c(1) / c(2));
}

} // namespace

TEST(ControlPointsMatcherOnTheObjectRing, FindsAPointMarkedInTwoPhotosInAThird)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    ASSERT_EQ(scene.variant, "plain");
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = StereoTest::makeCameras(scene);
    // True depth maps at the photographs' size.
    const float scale = 1.0f;
    const std::vector<Eigen::MatrixXf> depths = StereoTest::renderTruthDepths(scene, scale, all);
    StereoTest::SparseSeedOptions options;
    options.surfaceSamples = 4000;
    options.maxPoints = 120;
    options.allObservers = true;
    VeskTest::SyntheticRandom random(41);
    const StereoTest::SparseSeed seed = StereoTest::makeSparseSeed(
        scene, cameras, all, depths, scale, StereoTest::sceneBox(object, 0.1), options, random);
    std::vector<WorkspaceCameraPtr> elements;
    std::map<const DozuViD::Camera*, int> ringIndex;
    for (const auto& camera : cameras) {
        ringIndex[camera.get()] = static_cast<int>(elements.size());
        elements.push_back(WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
    }
    // Two rings of 12 views (0 to 11 low, 12 to 23 high), 30 degrees apart.
    ASSERT_EQ(elements.size(), 24u);
    const auto onRing = [](int view, int step) { return view / 12 * 12 + (view % 12 + 12 + step) % 12; };

    const ControlPointsMatcher matcher(7, 5, 10.0);
    int tried = 0, found = 0;
    for (DozuViD::Point* point : seed.cloud->getPoints()) {
        std::set<int> seeing;
        for (DozuViD::Camera* camera : point->getCameras())
            seeing.insert(ringIndex.at(camera));
        const Eigen::Vector3d X = point->getPosition().col(0);
        // Marked in the two neighbours of a view on the ring, away from the
        // borders of all three photos, where a window would leave the photo.
        for (const int target : seeing) {
            const int views[3] = {onRing(target, -1), onRing(target, 1), target};
            bool usable = true;
            for (const int v : views) {
                const Eigen::VectorXd uv = mark(elements[v], X);
                usable = usable && seeing.count(v) && uv(0) > 8 && uv(1) > 8 && uv(0) < scene.width - 8 &&
                         uv(1) < scene.height - 8;
            }
            if (!usable)
                continue;
            ControlPointsMatcher::Marks marks;
            marks[elements[views[0]]] = mark(elements[views[0]], X);
            marks[elements[views[1]]] = mark(elements[views[1]], X);
            Eigen::VectorXd position;
            const double score = matcher.matchPoint(marks, elements[target], position);
            ++tried;
            ASSERT_EQ(position.size(), 2);
            if (score > -1.0 && (position - mark(elements[target], X)).norm() <= 1.0 + 1e-9)
                ++found;
            break;
        }
    }
    ASSERT_GE(tried, 50);
    // Windows compared side by side find 52 of these 108 within a pixel: 30
    // degrees apart on the ring, slanted faces look different in each photo.
    // Carried through slanted planes and checked by both marked photos the
    // matcher finds 95; the rest straddle an outline or lie on smooth shading,
    // where a wrong peak a few pixels away correlates as well or better.
    // Paying for the distance from the other mark settles all but 5 of them.
    // A wrong line or a misplaced window finds next to none.
    EXPECT_GE(found, 0.9 * tried) << found << " of " << tried;
}

TEST(ControlPointsMatcher, RaisesAnEvenWindowAndRefusesWhatCannotBeCompared)
{
    VeskTest::TempFolder folder("matcher");
    const WorkspaceCameraPtr left = railCamera(folder.dir().string(), "left", 0.0, texturedPicture(3));
    const WorkspaceCameraPtr right = railCamera(folder.dir().string(), "right", 0.5, texturedPicture(4));
    EXPECT_EQ(ControlPointsMatcher(6, 5, 10.0).windowSize(), 7);
    EXPECT_EQ(ControlPointsMatcher(7, 5, 10.0).windowSize(), 7);

    const ControlPointsMatcher matcher(7, 5, 10.0);
    const Eigen::Vector3d X(0.2, 0.0, 5.0);
    Eigen::VectorXd position;
    {
        VeskTest::LogCapture log;
        ControlPointsMatcher::Marks onlyTarget{{right, mark(right, X)}};
        EXPECT_EQ(matcher.matchPoint(onlyTarget, right, position), ControlPointsMatcher::kNoMatch);
        EXPECT_TRUE(log.contains("no points selected")) << log.text();
        EXPECT_TRUE(log.contains("src/Workflow/ControlPointsMatcher")) << log.text();
    }
    // One marked photo whose camera sees 4 sparse points: fewer than 5.
    std::vector<std::unique_ptr<DozuViD::Point>> points;
    addTiePoints(points, {left, right}, 4, -0.3);
    EXPECT_EQ(matcher.matchPoint({{left, mark(left, X)}}, right, position), ControlPointsMatcher::kNoMatch);
    // With a fifth the same mark is matched.
    addTiePoints(points, {left, right}, 1, 0.4);
    EXPECT_GT(matcher.matchPoint({{left, mark(left, X)}}, right, position), -1.0);
    // A point that the target does not see gives no estimate in multi-view
    // matching.
    const WorkspaceCameraPtr third = railCamera(folder.dir().string(), "third", 1.0, texturedPicture(5));
    const Eigen::Vector3d aside(0.2, 0.0, 0.5);
    ControlPointsMatcher::Marks outside{{left, mark(left, aside)}, {right, mark(right, aside)}};
    EXPECT_EQ(matcher.matchPoint(outside, third, position), ControlPointsMatcher::kNoMatch);
}

TEST(ControlPointsMatcher, FlatReferenceWindowAndEqualScoresKeepTheFirstCandidate)
{
    VeskTest::TempFolder folder("matcher");
    const Eigen::Vector3d X(0.2, 0.0, 5.0);
    struct Case {
        const char* name;
        QImage reference;
        QImage target;
        double score;           // expected score, NaN: anything
        double maxOffset;       // of the proposal from the interval's start
    };
    const double any = std::nan("");
    const Case cases[] = {
        {"flat reference", flatPicture(), texturedPicture(7), -1.0, 1e-9},
        // Columns repeat every 4 pixels: the candidates 4 apart score the same,
        // and the first of the best is within the first period.
        {"periodic pattern", texturedPicture(8, 4), texturedPicture(8, 4), any, 4.0 - 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = c.name[0] == 'f' ? "flat" : "periodic";
        const WorkspaceCameraPtr reference = railCamera(folder.dir().string(), stem + "_ref", 0.0, c.reference);
        const WorkspaceCameraPtr target = railCamera(folder.dir().string(), stem + "_target", 0.5, c.target);
        std::vector<std::unique_ptr<DozuViD::Point>> points;
        addTiePoints(points, {reference, target}, 5, -0.3);
        const Eigen::VectorXd m = mark(reference, X), e = mark(target, X);
        Eigen::VectorXd position;
        const double score = ControlPointsMatcher(7, 5, 10.0).matchPoint({{reference, m}, {target, e}}, target, position);
        if (!std::isnan(c.score)) {
            EXPECT_EQ(score, c.score);
        }
        const Eigen::Vector2d start = intervalStart(reference, m, target, e, 10.0);
        ASSERT_EQ(position.size(), 2);
        EXPECT_NEAR(position(1), 240.0, 1e-6);
        EXPECT_LE((Eigen::Vector2d(position(0), position(1)) - start).norm(), c.maxOffset);
    }
}

TEST(ControlPointsMatcher, TheOtherMarkDecidesBetweenRepeatedWindows)
{
    // Columns repeating every 4 pixels in all three photos: along the line
    // the windows look alike every period, and the mark in the second photo
    // picks the period that agrees with it, not the first one.
    VeskTest::TempFolder folder("matcher");
    const WorkspaceCameraPtr a = railCamera(folder.dir().string(), "a", 0.0, wallPicture(0.0, 0.06));
    const WorkspaceCameraPtr b = railCamera(folder.dir().string(), "b", 1.0, wallPicture(1.0, 0.06));
    const WorkspaceCameraPtr target = railCamera(folder.dir().string(), "target", 0.5, wallPicture(0.5, 0.06));
    std::vector<std::unique_ptr<DozuViD::Point>> points;
    addTiePoints(points, {a, b, target}, 6, -0.3);
    const Eigen::Vector3d X(0.2, 0.0, 5.0);
    Eigen::VectorXd position;
    const double score = ControlPointsMatcher(7, 5, 10.0).matchPoint({{a, mark(a, X)}, {b, mark(b, X)}}, target, position);
    EXPECT_GT(score, 0.9);
    ASSERT_EQ(position.size(), 2);
    EXPECT_LE((position - mark(target, X)).norm(), 1.0) << position.transpose();
}

TEST(ControlPointsMatcher, OfTwoPhotosSharingAsManyPointsTheLaterIsTheReference)
{
    VeskTest::TempFolder folder("matcher");
    // The later camera of the map gets the flat photo: its window scores -1
    // everywhere, the other's would not.
    WorkspaceCameraPtr a = railCamera(folder.dir().string(), "a", 0.0, texturedPicture(11));
    WorkspaceCameraPtr b = railCamera(folder.dir().string(), "b", 0.3, texturedPicture(12));
    const WorkspaceCameraPtr later = std::max(a, b);
    const WorkspaceCameraPtr earlier = std::min(a, b);
    flatPicture().save(QString::fromStdString(later->getCamera()->getImagePath()));
    const WorkspaceCameraPtr target = railCamera(folder.dir().string(), "target", 0.6, texturedPicture(11));
    std::vector<std::unique_ptr<DozuViD::Point>> points;
    addTiePoints(points, {a, b, target}, 6, -0.3);
    const Eigen::Vector3d X(0.2, 0.0, 5.0);
    Eigen::VectorXd position;
    const ControlPointsMatcher::Marks marks{{a, mark(a, X)}, {b, mark(b, X)}};
    EXPECT_EQ(ControlPointsMatcher(7, 5, 10.0).matchPoint(marks, target, position), -1.0);
    // One more point shared with the earlier camera makes it the reference.
    addTiePoints(points, {earlier, target}, 1, 0.5);
    EXPECT_GT(ControlPointsMatcher(7, 5, 10.0).matchPoint(marks, target, position), -1.0);
}

TEST(ControlPointsMatcher, CorrelationOfFlatAndOppositeWindows)
{
    const float a[4] = {0, 1, 2, 3}, flat[4] = {5, 5, 5, 5}, opposite[4] = {3, 2, 1, 0}, scaled[4] = {1, 3, 5, 7};
    EXPECT_EQ(ControlPointsMatcher::correlate(a, flat, 4), -1.0);
    EXPECT_NEAR(ControlPointsMatcher::correlate(a, opposite, 4), -1.0, 1e-12);
    EXPECT_NEAR(ControlPointsMatcher::correlate(a, scaled, 4), 1.0, 1e-12);
}
