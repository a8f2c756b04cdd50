// Sparse clouds: boxes, radius, list edits, transforms, the descriptors
// block and the exchange files.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Math/CvUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// The camera link made here is one-way: the point lists the camera, but the camera does not list
// the point until a test also calls Camera::addPoint. The point comes back as a raw pointer, so
// each caller hands it on to a cloud.
Point* pointAt(double x, double y, double z, const std::vector<Camera*>& cameras = {})
{
    Point* p = new Point;
    p->setPosition(x, y, z);
    for (Camera* c : cameras)
        p->addCamera(c);
    return p;
}

// Binary mode keeps the bytes as they are, so sizes and exact texts can be compared. A file that
// cannot be opened reads as an empty string.
std::string readFile(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string writeFile(const std::string& dir, const std::string& name, const std::string& text)
{
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path reaches a reader. Binary mode keeps the "\r\n" that some tests write
    // on purpose.
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
}

} // namespace

TEST(PointCloud, BoundingBoxesAndRadius)
{
    Camera c1, c2, c3;
    const std::vector<Camera*> three = {&c1, &c2, &c3};
    PointCloud cloud;
    EXPECT_EQ(cloud.getBoundingBox().min, Eigen::Vector3d(-1, -1, -1));
    for (int i = 0; i < 100; ++i)
        cloud.addPoint(pointAt(i, 0, 0, three));
    // One far outlier among 101 points: the box must drop it when trimming is asked for and keep
    // it when the second argument is 0.
    cloud.addPoint(pointAt(10000, 0, 0, three));
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(3, 3);
    // Trimmed, the points span 0 to 99. The margin of 0.05 is a share of that extent, half on each
    // side: 99 * 0.025 = 2.475, so the box runs from -2.475 to 101.475.
    cloud.computeBoundingBox(I, 1, 0.05f);
    // The margin is a float: 0.05f is 0.05 to 1e-9.
    EXPECT_NEAR(cloud.getBoundingBox().min(0), -99 * 0.025, 1e-6);
    EXPECT_NEAR(cloud.getBoundingBox().max(0), 99 * 1.025, 1e-6);
    cloud.computeBoundingBox(I, 0, 0.05f);
    EXPECT_NEAR(cloud.getBoundingBox().max(0), 10000 * 1.025, 1e-4);
    Eigen::MatrixXd Rz(3, 3);
    // This matrix takes (x, y, z) to (-y, x, z), so the outlier at x = 10000 lands at y = 10000
    // and x = 0. Applying the transpose by mistake would give a largest y of 0.
    Rz << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    cloud.computeBoundingBox(Rz, 0, 0.0f);
    EXPECT_NEAR(cloud.getBoundingBox().max(1), 10000, 1e-9);
    EXPECT_NEAR(cloud.getBoundingBox().max(0), 0, 1e-9);

    // Only two points with three cameras: all points are candidates.
    PointCloud few;
    few.addPoint(pointAt(0, 0, 0, three));
    few.addPoint(pointAt(1, 0, 0, three));
    // This point has no cameras. If the box were still limited to points with three cameras it
    // would end at 1 instead of 50.
    few.addPoint(pointAt(50, 0, 0));
    few.computeBoundingBox(I, 0, 0.0f);
    EXPECT_EQ(few.getBoundingBox().max(0), 50);

    PointCloud two;
    two.addPoint(pointAt(0, 0, 0));
    two.addPoint(pointAt(2, 0, 0));
    // Two points 2 apart give a radius of 1. The single point below has no neighbour to measure
    // against and must give exactly 0, not NaN.
    two.computeMeanPointRadius();
    EXPECT_DOUBLE_EQ(two.getMeanPointRadius(), 1.0);
    PointCloud one;
    one.addPoint(pointAt(3, 3, 3));
    one.computeMeanPointRadius();
    EXPECT_EQ(one.getMeanPointRadius(), 0.0);
    // The query is 0.1 from the second point and 1.9 from the first. The result holds the cloud's
    // own pointers, so the comparison is by identity and not by position.
    EXPECT_EQ(two.findNearestPoints({Eigen::Vector3d(1.9, 0, 0)}), std::vector<Point*>{two.getPoint(1)});

    // Cameras that see only a few points: every point counts.
    Pointer0<CameraCalibration> cal(new CameraCalibration);
    cal->setFocals(100, 100);
    cal->setPrincipalPoint(50, 50);
    Camera view;
    view.setImagePath("/none", 100, 100);
    view.setCalibration(cal);
    view.setRotation(Eigen::MatrixXd::Identity(3, 3));
    view.setTranslation(Eigen::Vector3d(0, 0, 10));
    PointCloud seen;
    for (int i = 0; i < 10; ++i)
        seen.addPoint(pointAt(0.1 * i, 0, 0));
    // With focal length 100 and depth 10, a point at x projects to 50 + 10x: the ten near points
    // fall on pixels 50 to 59, this one on 10050, far outside the 100 pixel image. The box must
    // reach past it all the same.
    seen.addPoint(pointAt(1000, 0, 0));
    seen.computeBoundingBoxInCameras({&view}, I);
    EXPECT_GT(seen.getBoundingBox().max(0), 1000);
}

// The mean reprojection error counts the observations in a point's cameras;
// an observation kept from a camera outside the result (no pose) does not.
TEST(PointCloud, ReprojectionErrorOverThePointsCameras)
{
    Pointer0<CameraCalibration> cal(new CameraCalibration);
    cal->setFocals(100, 100);
    cal->setPrincipalPoint(50, 50);
    Camera view, left;
    // Both cameras get the same calibration and pose, so the point projects to (50, 50) in each.
    // Since left has a pose too, only its absence from the point's cameras keeps its observation
    // out of the mean.
    for (Camera* c : {&view, &left}) {
        c->setImagePath("/none", 100, 100);
        c->setCalibration(cal);
        c->setRotation(Eigen::MatrixXd::Identity(3, 3));
        c->setTranslation(Eigen::Vector3d(0, 0, 10));
    }
    PointCloud cloud;
    Point* p = pointAt(0, 0, 0, {&view});
    Eigen::MatrixXd x(2, 1);
    x << 53, 54; // 5 px from the projection (50, 50)
    p->addObservation(&view, x);
    x << 90, 90; // left out of the result: not in the point's cameras
    p->addObservation(&left, x);
    cloud.addPoint(p);
    EXPECT_NEAR(cloud.computeReprojectionError(), 5.0, 1e-9);
    // The computed mean is also stored, and the getter returns that stored value.
    EXPECT_NEAR(cloud.getReprojectionError(), 5.0, 1e-9);
    // Listing the camera is enough to make its existing observation count: (40, 40) off is 56.57
    // px, and the mean with 5 px becomes about 30.78.
    p->addCamera(&left);
    EXPECT_NEAR(cloud.computeReprojectionError(), 0.5 * (5.0 + std::hypot(40.0, 40.0)), 1e-9);
}

// A released cloud takes its points out of every camera that sees them and
// leaves the observations of another cloud's points alone.
TEST(PointCloud, ReleaseDropsOnlyItsOwnObservations)
{
    // The cameras are declared before the clouds and so outlive them. The points hold raw camera
    // pointers, which a cloud follows when it is released.
    Camera shared, other;
    PointCloud kept;
    auto* stay = pointAt(0, 0, 1, {&shared});
    // This is the other half of the link: the camera now lists the point with its pixel, as
    // pointAt has only made the point list the camera.
    shared.addPoint(stay, Eigen::Vector2d(1, 1));
    kept.addPoint(stay);
    {
        // This block holds the cloud's only Pointer0, so its closing brace triggers the release
        // that the checks below look at.
        Pointer0<PointCloud> released(new PointCloud);
        for (int i = 0; i < 3; ++i) {
            Point* p = pointAt(i, 0, 2, {&shared, &other});
            shared.addPoint(p, Eigen::Vector2d(i, 0));
            other.addPoint(p, Eigen::Vector2d(0, i));
            released->addPoint(p);
        }
        // Reached through the other points, a camera also drops a point that
        // does not list it back.
        Point* oneWay = pointAt(5, 5, 5);
        other.addPoint(oneWay, Eigen::Vector2d(5, 5));
        released->addPoint(oneWay);
        // A null entry in the list must not upset the release.
        released->addPoint(nullptr);
        // Four are the kept point and the three of the loop; the one-way point is listed by the
        // other camera only.
        ASSERT_EQ(shared.getPoints().size(), 4u);
    }
    ASSERT_EQ(shared.getPoints().size(), 1u);
    EXPECT_EQ(shared.getPoints().front().first, stay);
    EXPECT_TRUE(other.getPoints().empty());
    EXPECT_EQ(stay->getCameras().count(&shared), 1u);
}

TEST(PointCloud, ListEditsAndTransforms)
{
    VeskTest::LogCapture log;
    PointCloud cloud;
    Point* a = pointAt(1, 2, 3);
    Point* b = pointAt(-1, 0, 4);
    cloud.appendPoints({a, b});
    // An index past the end gives null and a log line, not an exception.
    EXPECT_EQ(cloud.getPoint(5), nullptr);
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_EQ(cloud.indexOfPoint(b), 1u);
    // The argument is one flag per point, not a list of indices. One flag for two points is
    // refused and removes nothing; two set flags empty the cloud.
    EXPECT_FALSE(cloud.removePoints({1}));
    EXPECT_TRUE(cloud.removePoints({1, 1}));
    EXPECT_EQ(cloud.size(), 0u);
    cloud.appendPoints({a, b}); // the removed points still exist

    cloud.getBoundingBox().setCorners(Eigen::Vector3d(-1, -2, -3), Eigen::Vector3d(1, 2, 3));
    // Mirroring x turns the corners -1 and 1 into 1 and -1, so the box has to sort them again to
    // keep min below max.
    cloud.scale(-1, 1, 1);
    EXPECT_LT(cloud.getBoundingBox().min(0), cloud.getBoundingBox().max(0));
    EXPECT_EQ(a->getPosition()(0), -1);
    // A copy, not a reference: otherwise the check after the rotation would compare the box with
    // itself.
    const Eigen::MatrixXd box = cloud.getBoundingBox().min;
    // The last argument says whether the box follows the points. Here it is false: the half turn
    // takes the point from x = -1, y = 2 to x = 3, y = 0 and leaves the box where it was.
    cloud.rotateAbout(1, 1, 1, 0, 0, 1, M_PI, false);
    EXPECT_EQ(cloud.getBoundingBox().min, box);
    EXPECT_NEAR(a->getPosition()(0), 3, 1e-12);
    EXPECT_NEAR(a->getPosition()(1), 0, 1e-12);
    Eigen::MatrixXd M = Eigen::MatrixXd::Identity(4, 4);
    M(0, 3) = 10;
    // A last element other than 1 checks the division by the homogeneous coordinate: (3 + 10) / 2
    // = 6.5, where ignoring it would give 13.
    M(3, 3) = 2;
    cloud.transform(M, true);
    EXPECT_NEAR(a->getPosition()(0), 6.5, 1e-12);
    cloud.translate(1, 1, 1, true);
    EXPECT_NEAR(a->getPosition()(0), 7.5, 1e-12);
}

namespace {

// Two points, each listing both cameras, with a feature frame for every pair, four in all. With
// complete set to false the second point lacks its frame in the second camera, which makes the
// whole cloud count as incomplete.
struct DescriptorScene {
    // Declared before the cloud, so the cameras are still there when the cloud is destroyed.
    Pointer0<Camera> c1{new Camera}, c2{new Camera};
    PointCloud cloud;
    DescriptorScene(bool complete = true)
    {
        for (int i = 0; i < 2; ++i) {
            Point* p = pointAt(i, 0, 1, {c1.get(), c2.get()});
            for (Camera* c : {c1.get(), c2.get()}) {
                if (!complete && i == 1 && c == c2.get())
                    continue;
                std::vector<float> d(128, 0.0f);
                // The position of the single 1 depends on the point and the camera id, so a
                // descriptor attached to the wrong one shows up after loading.
                d[(i * 7 + c->getId()) % 128] = 1.0f;
                p->addFeaturePoint(new FeaturePointFrame(Pointer0<Camera>(c), 10.5f * (i + 1), 3.25f, 2.0f, 45.0f,
                                                         d.data(), 0.5f + i, true,
                                                         static_cast<unsigned char>(i + 3)));
            }
            cloud.addPoint(p);
        }
    }
    PointCloud::CameraList cameras() const { return {c1, c2}; }
};

} // namespace

TEST(PointCloudDescriptors, BlockRoundTrip)
{
    VeskTest::LogCapture log;
    DescriptorScene scene;
    std::stringstream block;
    ASSERT_TRUE(scene.cloud.savePointsDescriptors(scene.cameras(), block));
    // The block is a 4-byte count and four records of 541 bytes, 4 + 4 * 541 = 2168. Of each
    // record 512 bytes are the 128 descriptor floats and 29 the other fields.
    EXPECT_EQ(block.str().size(), 2168u);
    // The writer released what it wrote.
    EXPECT_TRUE(scene.cloud.getPoint(0)->getFeaturePoints().empty());
    EXPECT_FALSE(scene.cloud.hasFeaturePointsForAllCameras());

    std::istringstream in(block.str());
    // Loading works here only because saving has emptied the points; a cloud that still had its
    // frames would not read the block.
    ASSERT_TRUE(scene.cloud.loadPointsDescriptors(scene.cameras(), in));
    EXPECT_TRUE(scene.cloud.hasFeaturePointsForAllCameras());
    const FeaturePointFrame* f = scene.cloud.getPoint(1)->getFeaturePoints().front();
    EXPECT_EQ(f->getX(), 21.0f);
    EXPECT_EQ(f->getScale(), 2.0f);
    EXPECT_EQ(f->getOrientation(), 45.0f);
    EXPECT_EQ(f->getResponse(), 1.5f);
    EXPECT_EQ(f->getClassByte(), 4);
    EXPECT_EQ(f->getPoint(), scene.cloud.getPoint(1));
    // The expected index is worked out from the frame's own camera, so the check holds whichever
    // camera's frame comes first.
    EXPECT_EQ(f->getDescriptor()[(7 + f->getCamera()->getId()) % 128], 1.0f);
    // A complete cloud reads nothing.
    std::istringstream nothing("");
    EXPECT_TRUE(scene.cloud.loadPointsDescriptors(scene.cameras(), nothing));
    std::stringstream again;
    ASSERT_TRUE(scene.cloud.savePointsDescriptors(scene.cameras(), again));
    // Saving the loaded cloud gives the same bytes, so neither values nor record order change on
    // the way.
    EXPECT_EQ(again.str(), block.str());
    EXPECT_FALSE(log.contains("Warning"));
}

TEST(PointCloudDescriptors, IncompleteAndInvalidBlocks)
{
    VeskTest::LogCapture log;
    DescriptorScene partial(false);
    std::stringstream block;
    ASSERT_TRUE(partial.cloud.savePointsDescriptors(partial.cameras(), block));
    // Only the 4-byte count is written, and saving still reports success: an incomplete cloud
    // shows in the log, not in the return value.
    EXPECT_EQ(block.str().size(), 4u);
    EXPECT_TRUE(log.contains("Not all points descriptors are correctly loaded."));
    // Nothing was written, so nothing is released.
    EXPECT_EQ(partial.cloud.getPoint(0)->getFeaturePoints().size(), 2u);

    DescriptorScene full;
    std::stringstream good;
    ASSERT_TRUE(full.cloud.savePointsDescriptors(full.cameras(), good));
    // A valid block, with a count of four and 2164 bytes of records, from which the damaged
    // payloads are cut. Keeping 600 record bytes leaves one whole record and 59 bytes of the next;
    // the truncated case lacks just the last byte.
    const std::string bytes = good.str();

    // Invalid payloads change nothing in memory.
    struct Case {
        const char* what;
        std::string payload;
    } cases[] = {
        {"negative count", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"count beyond the data", bytes.substr(0, 4) + bytes.substr(4, 600)},
        {"truncated", bytes.substr(0, bytes.size() - 1)},
    };
    for (const Case& c : cases) {
        // The target must be incomplete, since a complete cloud returns true without looking at
        // the payload. A new one for each case keeps the cases apart.
        DescriptorScene target(false);
        std::istringstream in(c.payload);
        EXPECT_FALSE(target.cloud.loadPointsDescriptors(target.cameras(), in)) << c.what;
        // Even when whole records come before the damage, none of them may have been added.
        EXPECT_EQ(target.cloud.getPoint(0)->getFeaturePoints().size(), 2u) << c.what;
    }
    EXPECT_TRUE(log.contains("PointCloud::loadPointsDescriptors error: invalid number of descriptors"));

    // Records of unknown cameras are skipped; the cloud stays incomplete.
    DescriptorScene target(false);
    target.c2->setId(9999);
    std::istringstream in(bytes);
    // ids of full's cameras and points do not match target's
    EXPECT_TRUE(target.cloud.loadPointsDescriptors(target.cameras(), in));
    EXPECT_TRUE(log.contains("Not all points descriptors have been loaded."));
    // An empty block leaves the cloud incomplete without a warning.
    DescriptorScene empty(false);
    // A second capture is asked here, because the first already holds the messages of the blocks
    // above.
    VeskTest::LogCapture quiet;
    std::istringstream zero(std::string(4, '\0'));
    EXPECT_TRUE(empty.cloud.loadPointsDescriptors(empty.cameras(), zero));
    EXPECT_FALSE(quiet.contains("Warning"));
}

TEST(PointCloudFiles, AsciiPlyImport)
{
    VeskTest::LogCapture log;
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    const std::string rgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    // The header is left open after the properties, so that each case can add more of them or
    // choose its own line ending after end_header.
    auto v2 = [](const std::string& props) { return "ply\nformat ascii 1.0\nelement vertex 2\n" + props; };

    auto cloud = PointCloud::importPly(writeFile(dir, "a.ply", v2(xyz) + "end_header\n1 2 3\n4 5 6\n"));
    ASSERT_TRUE(cloud);
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->getPoint(1)->getPosition()(2), 6);
    // Without colour properties the points come out black.
    EXPECT_EQ(cloud->getPoint(1)->getColor()[0], 0);
    // Two variations at once: a "\r\n" after the header and a last line without a line break. Both
    // points must still be read.
    cloud = PointCloud::importPly(writeFile(dir, "b.ply", v2(xyz + rgb) + "end_header\r\n1 2 3 255 0 10\n4 5 6 1 1 1"));
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->getPoint(0)->getColor()[2], 10);
    EXPECT_EQ(cloud->size(), 2u);

    // An unsupported property gives a cloud with no points, not a null one, so a caller has to
    // look at the size as well.
    cloud = PointCloud::importPly(writeFile(dir, "c.ply", v2(xyz + "property float nx\n") + "end_header\n"));
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->size(), 0u);
    EXPECT_FALSE(PointCloud::importPly(writeFile(dir, "d.ply", "ply\nformat binary_little_endian 1.0\n")));
    EXPECT_TRUE(log.contains("Only ascii ply supported in import"));
    EXPECT_FALSE(PointCloud::importPly(writeFile(dir, "e.ply", "ply\nformat ascii 1.0\nelement face 2\n" + xyz)));
    EXPECT_FALSE(PointCloud::importPly(
        writeFile(dir, "f.ply", "ply\nformat ascii 1.0\ncomment x\nelement vertex 2\n" + xyz + "end_header\n")));
    // A body shorter than announced makes no cloud.
    EXPECT_FALSE(PointCloud::importPly(writeFile(dir, "g.ply", v2(xyz) + "end_header\n1 2 3\n4 5\n")));
    EXPECT_TRUE(PointCloud::importPly(dir + "/missing.ply")); // an empty cloud
    std::filesystem::remove_all(dir);
}

TEST(PointCloudFiles, VisibilityFiles)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    Pointer0<CameraCalibration> cal(new CameraCalibration);
    cal->setFocals(1000, 1000);
    cal->setPrincipalPoint(500, 400);
    // The distortion is not zero, so the stored position differs from the one in the file and the
    // check below can tell whether it was undistorted.
    cal->setDistortion(0.05, 0, 0, 0, 0);
    Pointer0<Camera> c1(new Camera), c2(new Camera), c3(new Camera);
    for (auto& c : {c1, c2, c3})
        c->setCalibration(cal);
    PointCloud cloud;
    cloud.addPoint(pointAt(0, 0, 0));
    // After the tag come the number of cameras, 2, and then a block for each: the first has one
    // observation, point 0 at (10.5, 20.5), and the second has none.
    const std::string current = writeFile(dir, "v.txt", "ZuzVisibility0.1 2 1 0 10.5 20.5 0");
    // The file speaks of two cameras and three are given, so it is refused before any link is
    // made.
    EXPECT_FALSE(PointCloud::loadVisibility(current, cloud, {c1, c2, c3}));
    EXPECT_TRUE(cloud.getPoint(0)->getCameras().empty());
    EXPECT_TRUE(PointCloud::loadVisibility(current, cloud, {c1, c2}));
    Point* p = cloud.getPoint(0);
    EXPECT_TRUE(p->hasCamera(c1.get()));
    EXPECT_FALSE(p->hasCamera(c2.get()));
    Eigen::Vector2d x;
    ASSERT_TRUE(p->getObservation(c1.get(), x));
    // The stored position is the undistorted pixel: distorting it gives back
    // the file's position.
    double u = x(0), v = x(1);
    // The function changes u and v in place.
    VeskCore::CvUtils::distortPoint(u, v, cal->getK(), cal->getKInverse(), cal->getDistortion());
    EXPECT_NEAR(u, 10.5, 1e-6);
    EXPECT_NEAR(v, 20.5, 1e-6);
    EXPECT_EQ(c1->getPoints().size(), 1u);
    EXPECT_FALSE(PointCloud::loadVisibility(dir + "/missing.txt", cloud, {c1, c2}));
    // The first camera announces five observations but the data ends within the first, so the file
    // is refused.
    EXPECT_FALSE(PointCloud::loadVisibility(writeFile(dir, "w.txt", "ZuzVisibility0.1 2 5 0 1"), cloud, {c1, c2}));
    EXPECT_FALSE(PointCloud::loadVisibilityLegacy(current, cloud, {c1, c2}));

    PointCloud three;
    for (int i = 0; i < 3; ++i)
        three.addPoint(pointAt(i, 0, 0));
    // The older form has no tag and no pixels: one camera with two point indices, 0 and 5. The
    // cloud has three points, so index 5 is skipped, and the one link made carries NaN as its
    // position.
    EXPECT_TRUE(PointCloud::loadVisibilityLegacy(writeFile(dir, "old.txt", "1 2 0 5"), three, {c3}));
    EXPECT_TRUE(three.getPoint(0)->hasCamera(c3.get()));
    EXPECT_EQ(c3->getPoints().size(), 1u);
    EXPECT_TRUE(std::isnan(c3->getPoints().front().second(0)));
    std::filesystem::remove_all(dir);
}

TEST(PointCloudFiles, ExportsAndLines)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    PointCloud cloud;
    cloud.addPoint(pointAt(0.1, 0.2, 0.3));
    cloud.getPoint(0)->setColor(255, 128, 1);
    cloud.addPoint(pointAt(-4, 5e6, 1.0 / 3));
    // This exporter returns 0 for success, the opposite sense of the bool exporters below.
    ASSERT_EQ(cloud.exportText(dir + "/p.txt"), 0);
    EXPECT_EQ(readFile(dir + "/p.txt"), "2\n0.100000 0.200000 0.300000\n-4.000000 5000000.000000 0.333333\n");
    EXPECT_NE(cloud.exportText(dir + "/missing/p.txt"), 0);
    ASSERT_TRUE(cloud.exportBinaryPositions(dir + "/p.bin"));
    // A 4-byte count, then three 8-byte doubles for each point: 4 + 2 * 24 = 52 bytes.
    EXPECT_EQ(readFile(dir + "/p.bin").size(), 4u + 2 * 24);
    ASSERT_TRUE(cloud.exportPly(dir + "/p.ply"));
    EXPECT_FALSE(cloud.exportPly(dir + "/missing/p.ply"));
    PointCloud empty;
    EXPECT_FALSE(empty.exportPly(dir + "/e.ply"));
    auto back = PointCloud::importPly(dir + "/p.ply");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_NEAR(back->getPoint(0)->getPosition()(0), 0.1, 1e-6);
    EXPECT_EQ(back->getPoint(0)->getColor()[1], 128);
    // The second import function must read the same file with the same colours.
    auto viaReader = PointCloud::importPlyFile(dir + "/p.ply");
    ASSERT_TRUE(viaReader);
    EXPECT_EQ(viaReader->getPoint(0)->getColor()[0], 255);

    // The exported cloud opens in Open3D.
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        // An interpreter without the module, or one that is not installed, gives a non-zero status
        // and the next is tried. If neither has it, this check is left out without failing the
        // test.
        if (std::system((std::string(python) + " -c 'import open3d' > /dev/null 2>&1").c_str()) != 0)
            continue;
        const std::string out = dir + "/o3d.txt";
        const std::string cmd = std::string(python) + " -c \"import open3d as o3d, numpy as np; p = o3d.io.read_point_cloud('" +
                                dir + "/p.ply'); print(len(p.points), '%.6f' % np.asarray(p.points)[1][1], int(round(np.asarray(p.colors)[0][0] * 255)))\" > " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Open3D holds colours as fractions of 1, so the script multiplies by 255 to get the
        // exported red back.
        EXPECT_EQ(readFile(out), "2 5000000.000000 255\n");
        break;
    }

    // Lines keep their last character and are never split.
    const std::string longLine(1000, 'x');
    // Three endings in one file: "\r\n", "\n" after a line of 1000 characters, and the end of the
    // file with no line break.
    writeFile(dir, "lines.txt", "first\r\n" + longLine + "\nlast");
    std::FILE* f = std::fopen((dir + "/lines.txt").c_str(), "r");
    ASSERT_TRUE(f);
    std::string line;
    EXPECT_EQ(readTextLine(line, f), "first");
    EXPECT_EQ(readTextLine(line, f), longLine);
    EXPECT_EQ(readTextLine(line, f), "last");
    // At the end of the file the result is an empty string, the same as for a blank line, so the
    // text alone does not tell a caller that the file is finished.
    EXPECT_EQ(readTextLine(line, f), "");
    std::fclose(f);
    std::filesystem::remove_all(dir);
}
