// Object-stream records of calibrations, cameras, points and clouds: round
// trips to identical bytes, and hand-made records of older version tags.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"

#include <Eigen/Geometry>

#include <algorithm>

using namespace DozuViD;
using SceneTest::Bytes;
using VeskCore::Pointer0;

namespace {

// Saves scenes through the object stream, loads them back and compares bytes and values, then
// feeds the loader damaged and hand-built records. A fully linked scene serves as the source for
// the round trip and for the records that are cut short or altered in place. A second builder
// writes the same kinds of record field by field in the layout a version tag calls for, so loading
// can be tested without an old writer. References between records are ids in the stream, so the
// tests follow pointers after loading to see that the links were rebuilt. Byte comparisons depend
// on saving objects in the order in which they were loaded.
Eigen::MatrixXd K0()
{
    Eigen::MatrixXd K(3, 3);
    K << 1000, 0.5, 500, 0, 1010, 400, 0, 0, 1;
    return K;
}

// A small scene in which two cameras share one calibration and both see the same three points.
// Links run both ways, camera to point and point to camera, so a save has to cope with cycles.
struct Scene {
    Pointer0<CameraCalibration> calibration{new CameraCalibration};
    Pointer0<Camera> a{new Camera}, b{new Camera};
    Pointer0<PointCloud> cloud{new PointCloud};

    Scene()
    {
        calibration->setK(K0());
        calibration->setDistortion(0.1, -0.01, 0.001, 0.002, 0.0001);
        calibration->setCameraMaker("Maker");
        calibration->setLens("Lens 1");
        calibration->setCameraModel("Model X");
        calibration->setWidth(1000);
        calibration->setHeight(800);
        calibration->setStatistics(0.25, 2, 3);
        calibration->setAdjustInternalParameters(true);
        // Path, photograph size and calibration come first, because the masks below are made to
        // the same 1000 x 800 and the projections need the calibration.
        for (Camera* c : {a.get(), b.get()}) {
            c->setImagePath("/photos/img" + std::to_string(c->getId()) + ".jpg", 1000, 800);
            c->setCalibration(calibration);
        }
        // Both poses must be set before the point loop, which projects through them.
        a->setRotation(Eigen::MatrixXd::Identity(3, 3));
        a->setTranslation(Eigen::Vector3d(0, 0, 5));
        b->setRotation(Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitY()).toRotationMatrix());
        b->setTranslation(Eigen::Vector3d(-1, 0, 5));
        a->addNeighbor(b.get());
        b->addNeighbor(a.get());
        // A null neighbour is kept as an entry of its own: the round trip expects b to come back
        // with two neighbours, the second one null.
        b->addNeighbor(nullptr);
        VeskCore::BitArray2d mask(1000, 800);
        a->setUndistortedMask(mask);
        a->setMask(mask);
        a->setImageRotation(1.5f);
        for (int i = 0; i < 3; ++i) {
            Point* p = new Point;
            // With a at translation (0, 0, 5), the depths of the points are 5, 5.3 and 5.6, so
            // each projection divides by a positive number.
            p->setPosition(0.1 * i, -0.2 * i, 0.3 * i);
            p->setColor(10 * i, 255, 7);
            p->setScalar(0.5f * i);
            for (Camera* c : {a.get(), b.get()}) {
                Eigen::Vector2d x;
                c->projectPoint(Eigen::Vector3d(p->getPosition()), x, false);
                // The camera's list and the point's list are separate, so the same observation is
                // entered on both sides. Leaving one out would give a scene that is linked in one
                // direction only.
                c->addPoint(p, x);
                p->addCamera(c);
                p->addObservation(c, Eigen::MatrixXd(x));
            }
            cloud->addPoint(p);
        }
        cloud->setReprojectionError(0.75);
        // Box and mean radius are computed once all points are in, since the round trip compares
        // the radius with the loaded one.
        cloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
        cloud->computeMeanPointRadius();
    }
};

} // namespace

TEST(SceneStream, RoundTripToIdenticalBytes)
{
    VeskTest::LogCapture log;
    Scene scene;
    const std::vector<char> first = SceneTest::saveObjects({scene.cloud.get(), scene.a.get(), scene.b.get()});
    auto in = SceneTest::loadObjects(first);
    ASSERT_TRUE(in);
    ASSERT_EQ(in->getNumObjects(), 3);
    Pointer0<PointCloud> cloud(dynamic_cast<PointCloud*>(in->getObjectAt(0)));
    Pointer0<Camera> a(dynamic_cast<Camera*>(in->getObjectAt(1)));
    Pointer0<Camera> b(dynamic_cast<Camera*>(in->getObjectAt(2)));
    ASSERT_TRUE(cloud && a && b);
    EXPECT_EQ(SceneTest::saveObjects({cloud.get(), a.get(), b.get()}), first);
    // Pairs the cameras by id for the comparisons below. This has to follow the byte comparison,
    // which needs them in load order.
    if (a->getId() != scene.a->getId())
        std::swap(a, b);
    EXPECT_FALSE(log.contains("Mismatched"));

    // Values survive; flags of the calibration are not stored.
    ASSERT_TRUE(a->getCalibration());
    // Pointer equality: the shared calibration must load as one object, not as a copy for each
    // camera.
    EXPECT_EQ(a->getCalibration(), b->getCalibration());
    EXPECT_EQ(a->getCalibration()->getK(), K0());
    // K itself is compared exactly, as its doubles pass through the stream unchanged. The inverse
    // is a computed value and gets a tolerance.
    EXPECT_TRUE((a->getCalibration()->getKInverse() * K0()).isIdentity(1e-12));
    EXPECT_EQ(a->getCalibration()->getCameraModel(), "Model X");
    EXPECT_EQ(a->getCalibration()->getNumberOfPoints(), 3);
    EXPECT_FALSE(a->getCalibration()->getAdjustInternalParameters());
    EXPECT_EQ(a->getId(), scene.a->getId());
    ASSERT_EQ(b->getNeighbors().size(), 2u);
    EXPECT_EQ(b->getNeighbors()[0], a.get());
    EXPECT_EQ(b->getNeighbors()[1], nullptr);
    EXPECT_TRUE(a->hasMask());
    EXPECT_FLOAT_EQ(a->getImageRotation(), 1.5f);
    EXPECT_TRUE(a->getCenter().isApprox(scene.a->getCenter()));
    ASSERT_EQ(cloud->size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Point* p = cloud->getPoint(i);
        const Point* q = scene.cloud->getPoint(i);
        EXPECT_EQ(p->getId(), q->getId());
        EXPECT_EQ(p->getPosition(), q->getPosition());
        EXPECT_EQ(p->getColor()[0], q->getColor()[0]);
        EXPECT_EQ(p->getScalar(), q->getScalar());
        EXPECT_EQ(p->getCameras().size(), 2u); // restored by the cameras' post-link
        Eigen::Vector2d x, y;
        // Observations are looked up by camera pointer, so each point is asked with the camera of
        // its own scene.
        ASSERT_TRUE(p->getObservation(b.get(), x));
        ASSERT_TRUE(q->getObservation(scene.b.get(), y));
        EXPECT_TRUE(x.isApprox(y));
    }
    EXPECT_DOUBLE_EQ(cloud->getReprojectionError(), 0.75);
    EXPECT_DOUBLE_EQ(cloud->getMeanPointRadius(), scene.cloud->getMeanPointRadius());

    // A camera with two neighbours is 8 bytes longer than one without.
    Camera plain, linked;
    // Adding the same neighbour twice still counts as two entries, and two entries of 4 bytes make
    // the 8 bytes expected.
    linked.addNeighbor(&plain);
    linked.addNeighbor(&plain);
    EXPECT_EQ(linked.getStreamingSize("Pelvar_0430") - plain.getStreamingSize("Pelvar_0430"), 8);
}

// A loaded camera orders its observations by point id, whatever the points'
// addresses: the cloud holds the points in an order unlike their ids, which
// the loader allocates in stream order.
TEST(SceneStream, LoadedObservationsFollowPointIds)
{
    VeskTest::LogCapture log;
    Pointer0<Camera> camera(new Camera);
    camera->setImagePath("/photos/a.jpg", 1000, 800);
    Pointer0<PointCloud> cloud(new PointCloud);
    const int n = 40;
    std::vector<Point*> points;
    for (int i = 0; i < n; ++i) {
        Point* p = new Point;
        // 17 and 40 have no common factor, so the ids are 1000 to 1039, each used once but
        // shuffled: i = 0, 1, 2, 3 gives 1000, 1017, 1034, 1011.
        p->setId(1000 + (i * 17) % n);
        p->setPosition(0.1 * i, 0.0, 1.0);
        points.push_back(p);
        cloud->addPoint(p);
    }
    std::vector<Point*> byId = points;
    std::sort(byId.begin(), byId.end(), [](const Point* a, const Point* b) { return a->getId() < b->getId(); });
    for (Point* p : byId) {
        // The x coordinate encodes the id, 10 for id 1000 up to 49 for id 1039, so the check after
        // loading can tell whether an observation stayed with its point.
        camera->addPoint(p, Eigen::Vector2d(p->getId() - 990, 5.0));
        p->addCamera(camera.get());
        p->addObservation(camera.get(), Eigen::MatrixXd(Eigen::Vector2d(p->getId() - 990, 5.0)));
    }
    cloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
    cloud->computeMeanPointRadius();
    const std::vector<char> first = SceneTest::saveObjects({cloud.get(), camera.get()});
    auto in = SceneTest::loadObjects(first);
    ASSERT_TRUE(in);
    ASSERT_EQ(in->getNumObjects(), 2);
    Pointer0<PointCloud> c(dynamic_cast<PointCloud*>(in->getObjectAt(0)));
    Pointer0<Camera> a(dynamic_cast<Camera*>(in->getObjectAt(1)));
    ASSERT_TRUE(c && a);
    ASSERT_EQ(a->getPoints().size(), static_cast<std::size_t>(n));
    // Starts below every id in use. The strict comparison in the loop rejects a repeated point as
    // well as a wrong order.
    std::int32_t previous = -1;
    for (const Camera::Observation& o : a->getPoints()) {
        EXPECT_GT(o.first->getId(), previous);
        EXPECT_EQ(o.second(0), o.first->getId() - 990);
        previous = o.first->getId();
    }
    EXPECT_EQ(SceneTest::saveObjects({c.get(), a.get()}), first);
}

TEST(SceneStream, InvalidRecordsFailTheLoad)
{
    VeskTest::LogCapture log;
    Scene scene;
    const std::vector<char> good = SceneTest::saveObjects({scene.cloud.get()});
    // Every truncation fails as a whole.
    for (std::size_t cut : {std::size_t(20), good.size() / 2, good.size() - 3}) {
        std::vector<char> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(SceneTest::loadObjects(bytes)) << cut;
    }
    // A huge observation count is refused before anything is allocated.
    Camera camera;
    // No points, masks or neighbours, so everything after the observation count has a fixed
    // length.
    camera.setImagePath("x", 10, 10);
    const std::vector<char> one = SceneTest::saveObjects({&camera});
    // After the count: two empty masks, the id and the neighbour count.
    const std::size_t countAt = one.size() - 40 - 4;
    std::vector<char> bad = one;
    // The largest positive 32-bit value, so a test for negative counts alone would let it through.
    const std::int32_t huge = 0x7FFFFFFF;
    ASSERT_LT(countAt + 4, bad.size());
    std::int32_t stored;
    // Copied with memcpy because the offset need not be aligned for an integer. Finding the
    // expected 0 proves that the offset is right; otherwise the load could fail for an unrelated
    // reason.
    std::memcpy(&stored, bad.data() + countAt, 4);
    ASSERT_EQ(stored, 0) << "offset of the observation count";
    std::memcpy(bad.data() + countAt, &huge, 4);
    EXPECT_FALSE(SceneTest::loadObjects(bad));
    // A K that is not 3 x 3 fails.
    const std::vector<char> cal = SceneTest::saveObjects({scene.calibration.get()});
    std::vector<char> badK = cal;
    // A text is a 4-byte length plus its characters padded to a multiple of 4: "Top Level" has 9,
    // so 4 + 12 = 16, and the class name has 25, so 4 + 28 = 32. The empty name is just its
    // length. The sum is 67, where the row count of K begins.
    const std::size_t kRows = 11 + 16 + 32 + 4 + 4; // tag, "Top Level", class, id, name
    std::memcpy(&stored, badK.data() + kRows, 4);
    ASSERT_EQ(stored, 3);
    const std::int32_t four = 4;
    std::memcpy(badK.data() + kRows, &four, 4);
    EXPECT_FALSE(SceneTest::loadObjects(badK));
}

// A mask is absent or covers the photograph; any other size fails the load
// before the undistorted mask is distorted at link time.
TEST(SceneStream, MasksMustCoverThePhotograph)
{
    struct Case {
        std::uint32_t undistortedW, undistortedH, maskW, maskH;
        bool loads;
    };
    // The failing rows are a right width with a wrong height, swapped sides with the same 1200
    // pixels, and one row too many. A check of the width or of the pixel count alone would miss
    // some of them.
    const Case cases[] = {
        {0, 0, 0, 0, true},   {40, 30, 0, 0, true},  {40, 30, 40, 30, true},
        {40, 1000, 0, 0, false}, {0, 0, 30, 40, false}, {40, 30, 40, 31, false},
    };
    Pointer0<CameraCalibration> calibration(new CameraCalibration);
    calibration->setK(K0());
    for (const Case& c : cases) {
        // One capture for each case, so that a message from an earlier case cannot satisfy the log
        // check below.
        VeskTest::LogCapture log;
        Pointer0<Camera> camera(new Camera);
        camera->setImagePath("x.jpg", 40, 30);
        camera->setCalibration(calibration);
        camera->setUndistortedMask(VeskCore::BitArray2d(c.undistortedW, c.undistortedH));
        camera->setMask(VeskCore::BitArray2d(c.maskW, c.maskH));
        const std::vector<char> bytes = SceneTest::saveObjects({camera.get()});
        auto in = SceneTest::loadObjects(bytes);
        EXPECT_EQ(in != nullptr, c.loads) << c.undistortedW << "x" << c.undistortedH << " " << c.maskW << "x"
                                          << c.maskH;
        if (in) {
            Pointer0<Camera> back(dynamic_cast<Camera*>(in->getObjectAt(0)));
            ASSERT_TRUE(back);
            // Either of the two masks is enough for the camera to report one.
            EXPECT_EQ(back->hasMask(), c.undistortedW > 0 || c.maskW > 0);
        } else {
            EXPECT_TRUE(log.contains("Camera mask of"));
        }
    }
}

namespace {

// A stream of one calibration, one point, one camera and one cloud in the
// layout of an older tag.
std::vector<char> oldScene(const std::string& tag, std::vector<std::int32_t> pointCameraIds = {3})
{
    // Plain string comparison orders the tags correctly because they share a prefix and end in
    // four digits.
    const bool v403 = tag >= "Pelvar_0403", v411 = tag >= "Pelvar_0411", v412 = tag >= "Pelvar_0412",
               v415 = tag >= "Pelvar_0415", v418 = tag >= "Pelvar_0418", v420 = tag >= "Pelvar_0420",
               v424 = tag >= "Pelvar_0424", v427 = tag >= "Pelvar_0427", v430 = tag >= "Pelvar_0430";
    Bytes s;
    s.data.assign(tag.begin(), tag.end());
    // calibration, id 1
    s.text("DozuViD.CameraCalibration").i32(1).text("cal");
    s.matrix(3, 3, {1000, 0, 500, 0, 1000, 400, 0, 0, 1});
    s.i32(5).i32(1).f64(0.01).f64(0).f64(0).f64(0).f64(0);
    s.f64(0.5).i32(-1).text("Maker").i32(4).i32(100).text("Lens");
    if (v420)
        s.i32(1000).i32(800).i32(1000).i32(800).f64(6.4).text("Model");
    // point, id 2, at (10, 20, 5)
    s.text("DozuViD.Point").i32(2).text("");
    // The third colour value, 300, does not fit a byte; the test expects its low eight bits, 300 -
    // 256 = 44.
    s.matrix(3, 1, {10, 20, 5}).i32(1).i32(2).i32(300).put(0.25f);
    if (!v424) {
        // Before 0424 a point lists its cameras. Id 3 belongs to a record further on in the
        // stream, so it can be resolved only after that record has been read.
        s.i32(static_cast<std::int32_t>(pointCameraIds.size()));
        for (std::int32_t id : pointCameraIds)
            s.i32(id);
    }
    if (v427)
        s.i32(41);
    // camera, id 3, top level
    s.text("Top Level").text("DozuViD.Camera").i32(3).text("cam");
    s.matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    s.i32(3).i32(1).f64(0).f64(0).f64(10);
    // This is K [R | t] for the pose above: with t = (0, 0, 10) the last column is 500 * 10, 400 *
    // 10 and 10. Keep it in step when changing K or the pose.
    s.matrix(3, 4, {1000, 0, 500, 5000, 0, 1000, 400, 4000, 0, 0, 1, 10});
    s.i32(1);
    s.text("/photos/a.jpg").text(v411 ? "/photos/a.jpg" : "/a.jpg_thumbnail.png");
    s.i32(0).i32(-1).i32(1000).i32(800).put(0.0f);
    // One observation, of the point with record id 2. Its pixel position is stored only from 0412
    // on.
    s.i32(1).i32(2);
    if (v412)
        s.f64(123.5).f64(234.5);
    if (v411)
        s.i32(0).i32(0).i32(1).i32(0);
    if (v415)
        s.i32(0).i32(0).i32(1).i32(0);
    if (v427)
        s.i32(77);
    if (v430)
        s.i32(0);
    // cloud, id 4, top level
    s.text("Top Level").text("DozuViD.PointCloud").i32(4).text("Sparse Point Cloud");
    s.i32(1).i32(2);
    s.f64(-1).f64(-2).f64(-3).f64(1).f64(2).f64(3);
    if (v403)
        s.f64(0.5);
    if (v418)
        s.f64(0.125);
    return s.data;
}

} // namespace

TEST(SceneStream, OlderVersionRecordsLoad)
{
    // The tags lie on both sides of every layout change in the builder, for example 0410 and 0411,
    // 0423 and 0424's successor 0426, or 0426 and 0427.
    for (const char* tag : {"Pelvar_0402", "Pelvar_0410", "Pelvar_0411", "Pelvar_0415", "Pelvar_0418",
                            "Pelvar_0420", "Pelvar_0423", "Pelvar_0426", "Pelvar_0427", "Pelvar_0430"}) {
        SCOPED_TRACE(tag);
        VeskTest::LogCapture log;
        // A std::string makes the comparisons below compare characters; on the bare pointers they
        // would compare addresses.
        const std::string t = tag;
        auto in = SceneTest::loadObjects(oldScene(t));
        ASSERT_TRUE(in) << log.text();
        EXPECT_FALSE(log.contains("Mismatched"));
        ASSERT_EQ(in->getNumObjects(), 2);
        Pointer0<Camera> camera(dynamic_cast<Camera*>(in->getObjectAt(0)));
        Pointer0<PointCloud> cloud(dynamic_cast<PointCloud*>(in->getObjectAt(1)));
        ASSERT_TRUE(camera && cloud && camera->getCalibration());
        const CameraCalibration& cal = *camera->getCalibration();
        EXPECT_EQ(cal.getCameraMaker(), "Maker");
        EXPECT_EQ(cal.getCameraModel(), t >= "Pelvar_0420" ? "Model" : "");
        EXPECT_EQ(cal.getWidth(), t >= "Pelvar_0420" ? 1000 : 0);
        EXPECT_DOUBLE_EQ(cal.getDistortion()(0), 0.01);
        if (t >= "Pelvar_0427")
            EXPECT_EQ(camera->getId(), 77);
        else
            EXPECT_GE(camera->getId(), 0); // drawn at post-link
        ASSERT_EQ(cloud->size(), 1u);
        Point* p = cloud->getPoint(0);
        EXPECT_EQ(p->getId() == 41, t >= "Pelvar_0427");
        EXPECT_EQ(p->getColor()[2], 300 & 0xFF);
        // From 0424 on the point record names no camera, so this link must then come from the
        // camera's observation list.
        EXPECT_TRUE(p->hasCamera(camera.get()));
        Eigen::Vector2d x;
        ASSERT_TRUE(p->getObservation(camera.get(), x));
        if (t >= "Pelvar_0412")
            EXPECT_EQ(x, Eigen::Vector2d(123.5, 234.5));
        else // projected at post-link: P (10, 20, 5, 1)
            EXPECT_TRUE(x.isApprox(Eigen::Vector2d((10000 + 2500 + 5000) / 15.0, (20000 + 2000 + 4000) / 15.0)));
        EXPECT_DOUBLE_EQ(cloud->getReprojectionError(), t >= "Pelvar_0403" ? 0.5 : 0.0);
        EXPECT_EQ(cloud->getBoundingBox().min, Eigen::Vector3d(-1, -2, -3));
        EXPECT_DOUBLE_EQ(cloud->getMeanPointRadius(), t >= "Pelvar_0418" ? 0.125 : 0.0);
        // The newest layout is written back.
        const std::vector<char> saved = SceneTest::saveObjects({camera.get(), cloud.get()});
        auto again = SceneTest::loadObjects(saved);
        ASSERT_TRUE(again);
        Pointer0<Camera> c2(dynamic_cast<Camera*>(again->getObjectAt(0)));
        Pointer0<PointCloud> p2(dynamic_cast<PointCloud*>(again->getObjectAt(1)));
        EXPECT_EQ(SceneTest::saveObjects({c2.get(), p2.get()}), saved);
    }
    // An old point that repeats a camera id loads all the same.
    VeskTest::LogCapture log;
    // The tag must be older than 0424, or the id list would not be written at all. Three mentions
    // of camera 3 have to end as a single link.
    auto in = SceneTest::loadObjects(oldScene("Pelvar_0423", {3, 3, 3}));
    ASSERT_TRUE(in);
    Pointer0<Camera> camera(dynamic_cast<Camera*>(in->getObjectAt(0)));
    Pointer0<PointCloud> cloud(dynamic_cast<PointCloud*>(in->getObjectAt(1)));
    EXPECT_EQ(cloud->getPoint(0)->getCameras().size(), 1u);
}
