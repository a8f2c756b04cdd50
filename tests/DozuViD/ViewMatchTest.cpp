// The record of one view pair: camera order, defaults, distance, model
// preference and its object-stream record.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <cstring>
#include <limits>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

Pointer0<Camera> cameraWithIndex(int index)
{
    Pointer0<Camera> c(new Camera);
    c->setIndex(index);
    return c;
}

} // namespace

TEST(ViewMatch, CameraOrderAndFreshState)
{
    struct Case {
        int a, b;
        bool swapped;
    };
    // The camera with the larger index goes first: of 3 and 7 the second argument does. Equal
    // indices keep the order of the arguments.
    for (const Case& c : {Case{3, 7, true}, Case{7, 3, false}, Case{5, 5, false}}) {
        auto a = cameraWithIndex(c.a), b = cameraWithIndex(c.b);
        ViewMatch m(a.get(), b.get(), nullptr);
        EXPECT_EQ(m.getFirstCamera().get(), c.swapped ? b.get() : a.get()) << c.a << " " << c.b;
        EXPECT_EQ(m.getSecondCamera().get(), c.swapped ? a.get() : b.get());
        // A zero tolerance asks for an exact identity; this constructor gives 3 x 3 matrices, the
        // default one empty ones.
        EXPECT_TRUE(m.getFundamentalMatrix().isIdentity(0.0));
        EXPECT_TRUE(m.getHomography().isIdentity(0.0));
        EXPECT_EQ(m.getFundamentalMatrix().rows(), 3);
        EXPECT_EQ(m.getMatchCount(), 0);
        EXPECT_EQ(m.getFundamentalGric(), 0.0);
        EXPECT_TRUE(m.isAccepted());
        EXPECT_EQ(m.getDistance(), std::numeric_limits<double>::max());
    }
}

TEST(ViewMatch, DistanceFromSharedTracks)
{
    // From three shared points on the distance is 1 / (2 n): 1 / 6 for 3 and 0.005 for 100. Two
    // points are too few and leave the largest double.
    for (auto [n, expected] : {std::pair<int, double>{2, std::numeric_limits<double>::max()}, {3, 1.0 / 6}, {100, 0.005}}) {
        ViewMatch m;
        // Sized in full up front: the match is given plain addresses, which a growing vector would
        // invalidate.
        std::vector<Point> points(static_cast<std::size_t>(n));
        for (Point& p : points)
            m.addPoint(&p);
        m.updateDistance();
        EXPECT_DOUBLE_EQ(m.getDistance(), expected) << n;
    }
}

TEST(ViewMatch, FundamentalPreferenceFromGricScores)
{
    VeskCore::SettingsXml store;
    store.setValue("Miravel", "GricRatio", 1.5);
    struct Case {
        double h, f;
        const VeskCore::Settings* settings;
        bool fundamental;
    };
    // The fundamental matrix wins from ratio * its score upwards, the limit included: 1.02 * 100 =
    // 102 passes and 101.9 does not; with 1.5 from the settings the limit moves to 150. Two zero
    // scores give 0 / 0 and still prefer it.
    const Case cases[] = {
        {102, 100, nullptr, true},  // a factory record uses the default 1.02
        {101.9, 100, nullptr, false},
        {0, 0, nullptr, true},      // not a number
        {149, 100, &store, false},
        {150, 100, &store, true},
    };
    for (const Case& c : cases) {
        ViewMatch m;
        m.setSettings(c.settings);
        m.setHomographyGric(c.h);
        m.setFundamentalGric(c.f);
        EXPECT_EQ(m.isFundamentalPreferred(), c.fundamental) << c.h << " " << c.f;
    }
}

TEST(ViewMatch, StreamRoundTripToIdenticalBytes)
{
    auto a = cameraWithIndex(1), b = cameraWithIndex(2);
    Point* p1 = new Point;
    Point* p2 = new Point;
    Pointer0<ViewMatch> m(new ViewMatch(a.get(), b.get(), nullptr));
    // The 2 x 5 shape is not one a homography has: it shows that the record carries the dimensions
    // instead of assuming 3 x 3.
    Eigen::MatrixXd F(3, 3), H(2, 5);
    F << 1, 2, 3, 4, 5, 6, 7, 8, 9.5;
    H.setRandom();
    m->setFundamentalMatrix(F);
    m->setHomography(H);
    m->setFundamentalGric(12.5);
    m->setHomographyGric(-3.25);
    m->setMatchCount(77);
    m->addPoint(p2);
    m->addPoint(p1);
    m->setRejected();

    VeskTest::LogCapture log;
    // A view match refers to cameras and points it does not own: the stream
    // carries their owners too (here the caller, through top-level records).
    const auto bytes = SceneTest::saveObjects({m.get(), a.get(), b.get(), p1, p2});
    auto in = SceneTest::loadObjects(bytes);
    ASSERT_TRUE(in);
    // The loaded objects are held the way a run holds them.
    Pointer0<ViewMatch> loaded;
    std::vector<Pointer0<Camera>> cameras;
    std::vector<std::unique_ptr<Point>> points;
    // Objects come back in the order they were passed to saveObjects: the match at 0, the cameras
    // at 1 and 2, the points at 3 and 4.
    ASSERT_EQ(in->getNumObjects(), 5);
    loaded = dynamic_cast<ViewMatch*>(in->getObjectAt(0));
    ASSERT_TRUE(loaded);
    cameras = {Pointer0<Camera>(dynamic_cast<Camera*>(in->getObjectAt(1))),
               Pointer0<Camera>(dynamic_cast<Camera*>(in->getObjectAt(2)))};
    for (int i = 3; i < 5; ++i)
        points.emplace_back(dynamic_cast<Point*>(in->getObjectAt(i)));
    EXPECT_TRUE(loaded->getFundamentalMatrix() == F);
    EXPECT_TRUE(loaded->getHomography() == H);
    EXPECT_EQ(loaded->getFundamentalGric(), 12.5);
    EXPECT_EQ(loaded->getHomographyGric(), -3.25);
    EXPECT_EQ(loaded->getMatchCount(), 77);
    // The match was saved as rejected: the flag is not part of the record, and a loaded match
    // starts as accepted.
    EXPECT_TRUE(loaded->isAccepted());
    ASSERT_TRUE(cameras[0] && cameras[1] && points[0] && points[1]);
    EXPECT_EQ(loaded->getFirstCamera()->getId(), b->getId()); // the larger run index came first
    ASSERT_EQ(loaded->getPoints().size(), 2u);
    EXPECT_NE(loaded->getPoints().front(), loaded->getPoints().back());
    EXPECT_EQ(SceneTest::saveObjects({loaded.get(), cameras[0].get(), cameras[1].get(), points[0].get(),
                                      points[1].get()}),
              bytes);
    EXPECT_FALSE(log.contains("Mismatched"));
    points.clear();
    delete p1;
    delete p2;
}

TEST(ViewMatch, RecordSizeAndEmptyMatrices)
{
    ViewMatch m;
    EXPECT_EQ(m.getFundamentalMatrix().size(), 0);
    // The qualified call skips the override and gives the base class's share, so the numbers below
    // count what a view match adds.
    const std::int64_t base = m.VeskCore::Object::getStreamingSize("Pelvar_0430");
    EXPECT_EQ(m.getStreamingSize("Pelvar_0430") - base, 48);
    Point p1, p2;
    ViewMatch full(nullptr, nullptr, nullptr);
    full.addPoint(&p1);
    full.addPoint(&p2);
    // Two 3 x 3 matrices of doubles take 9 * 8 = 72 bytes each, and two point references 4 bytes
    // each.
    EXPECT_EQ(full.getStreamingSize("Pelvar_0430") - base, 48 + 72 + 72 + 8);

    const auto bytes = SceneTest::saveObjects({&m});
    auto in = SceneTest::loadObjects(bytes);
    ASSERT_TRUE(in);
    Pointer0<ViewMatch> loaded(dynamic_cast<ViewMatch*>(in->getObjectAt(0)));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getHomography().size(), 0);
    EXPECT_FALSE(loaded->getFirstCamera());
}

TEST(ViewMatch, CountsBeyondTheRemainingBytesFailTheLoad)
{
    ViewMatch m;
    auto bytes = SceneTest::saveObjects({&m});
    // The record ends with the point count; the homography's row count
    // follows the record header.
    const std::int32_t huge = 0x7fffffff;
    // An empty match adds 48 bytes of its own, so the homography's row count lies 48 bytes before
    // the end.
    for (std::size_t at : {bytes.size() - 4, bytes.size() - 48}) {
        auto bad = bytes;
        std::int32_t zero = 0;
        std::int32_t field = -1;
        std::memcpy(&field, bad.data() + at, 4);
        // Both fields hold zero in an empty match; this check can stop the test when a changed
        // layout moves the offsets to other fields.
        ASSERT_EQ(field, zero) << at;
        std::memcpy(bad.data() + at, &huge, 4);
        // Rows alone would not do: times zero columns they still make no elements. The point count
        // is the last field, so writing after it would leave the buffer.
        if (at != bytes.size() - 4)
            std::memcpy(bad.data() + at + 4, &huge, 4);
        VeskTest::LogCapture log;
        EXPECT_FALSE(SceneTest::loadObjects(bad)) << at;
        EXPECT_TRUE(log.contains("Invalid")) << at;
    }
}
