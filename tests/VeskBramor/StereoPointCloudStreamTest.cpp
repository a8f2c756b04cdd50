// The dense cloud's record in every stream version, its round trip to
// identical bytes, and the dense-data block in its four layouts.
#include "CloudTestSupport.h"

#include "support/LogCapture.h"

#include <cstring>
#include <sstream>

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// Two cameras (ids 1, 2) and a top-level cloud (id 3) of three main points
// seen by [camera 2], [camera 1, camera 2] and no camera, plus, where the
// layout has them, two densification points.
std::vector<char> cloudStream(const std::string& tag, bool neighbours)
{
    Bytes s;
    // The stream opens with the version tag. Tags have equal length and end in four digits, so
    // comparing them as strings orders them by version.
    s.data.assign(tag.begin(), tag.end());
    cameraRecord(s, tag, 1, 10, neighbours ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{});
    cameraRecord(s, tag, 2, 12, neighbours ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
    s.text("Top Level").text("VeskBramor.StereoPointCloud").i32(3).text("Dense");
    s.i32(3);
    const double xs[3] = {0.5, 1.5, 3.5};
    for (int i = 0; i < 3; ++i) {
        // Positions are doubles from 0406 on and floats before. The x values 0.5, 1.5 and 3.5 are
        // exact in both, so the loaded value can be compared without a tolerance.
        if (tag >= "Pelvar_0406")
            s.f64(xs[i]).f64(-1.0).f64(2.0);
        else
            s.f32(static_cast<float>(xs[i])).f32(-1.0f).f32(2.0f);
        s.u8(static_cast<std::uint8_t>(10 * i)).u8(20).u8(30);
        s.f32(0).f32(0).f32(1);
        // Only 0412 to 0424 hold a confidence for each point. The middle point gets 1.5 so that
        // sharing it over its two entries gives a weight below the maximum.
        if (tag >= "Pelvar_0412" && tag <= "Pelvar_0424")
            s.f32(i == 1 ? 1.5f : 1.0f);
    }
    s.i32(2).i32(1).i32(2);
    // The lists hold indices into the camera list written just above, whose ids are 1 and 2. The
    // empty third list is the point that linking may split off.
    const std::vector<std::vector<std::uint16_t>> lists = {{1}, {0, 1}, {}};
    s.i32(3);
    for (const auto& list : lists) {
        s.i32(static_cast<std::int32_t>(list.size()));
        for (std::uint16_t c : list) {
            // Before 0417 an entry is the 32-bit camera id, here index + 1. From 0417 it is a
            // 16-bit index, and from 0425 a weight byte follows it: 100 for index 0 and 200 for
            // index 1.
            if (tag < "Pelvar_0417")
                s.i32(c + 1);
            else if (tag < "Pelvar_0425")
                s.u16(c);
            else
                s.u16(c).u8(c == 0 ? 100 : 200);
        }
    }
    // Only 0417 to 0425 keep densification points inside the record, each with position, colour
    // and parent. The parents are 0 and 2, the main points at x = 0.5 and 3.5.
    if (tag >= "Pelvar_0417" && tag < "Pelvar_0426") {
        s.i32(2);
        s.f64(0.6).f64(-1).f64(2).u8(1).u8(2).u8(3).i32(0);
        s.f64(3.4).f64(-1).f64(2).u8(4).u8(5).u8(6).i32(2);
    }
    // The average spacing is stored from 0418 on. Older records end without it, and the cloud has
    // to compute it.
    if (tag >= "Pelvar_0418")
        s.f64(0.25);
    return s.data;
}

// Gives the first cloud among the stream's objects, or null when there is none, which callers
// assert against. They keep the stream object alive while they use the pointer.
StereoPointCloud* firstCloud(VeskCore::InStream& in)
{
    for (int i = 0; i < in.getNumObjects(); ++i)
        if (auto* c = dynamic_cast<StereoPointCloud*>(in.getObjectAt(i)))
            return c;
    return nullptr;
}

// Writes the densification points in layout 3. They need this block of their own because records
// from 0426 on do not contain them. A failed write marks the test as failed but still returns the
// bytes so far.
std::string denseBlock(const StereoPointCloud& cloud)
{
    std::ostringstream out;
    EXPECT_TRUE(cloud.writeDenseData(out, 0, 3));
    return out.str();
}

// A cloud of the newest kind: two cameras, weights, densification points.
struct SavedScene {
    Pointer0<DozuViD::Camera> a = lookAt({0, 0, 10}, {0, 0, 0});
    Pointer0<DozuViD::Camera> b = lookAt({10, 0, 0}, {0, 0, 0});
    Pointer0<StereoPointCloud> cloud{new StereoPointCloud};

    SavedScene()
    {
        // Each camera needs a neighbour, or linking after a load would move the unseen main points
        // into the densification points and the round trip would change the counts.
        a->addNeighbor(b.get());
        b->addNeighbor(a.get());
        cloud->setName("Dense Cloud");
        cloud->cameras() = {a, b};
        const int n = 40;
        cloud->positions() = spherePoints(n);
        cloud->normals() = cloud->positions().cast<float>();
        cloud->colors().resize(3, n);
        cloud->visibility().resize(n);
        for (int i = 0; i < n; ++i) {
            cloud->colors().col(i) << static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i), 7;
            // Points with i % 3 == 2 get no entry here, and those among them divisible by 5 get
            // one below. That leaves 10 of the 40 unseen: 2, 8, 11, 14, 17, 23, 26, 29, 32 and 38.
            if (i % 3 != 2)
                cloud->visibility()[i].push_back(Entry{static_cast<std::uint16_t>(i % 2), static_cast<std::uint8_t>(100 + i)});
            // For i = 15 and 25 the entry above already names camera 1, so these lists name it
            // twice, with weights 115 and 255, or 125 and 255. Saving and loading must keep both
            // entries.
            if (i % 5 == 0)
                cloud->visibility()[i].push_back(Entry{1, 255});
        }
        cloud->densificationPositions() = spherePoints(25, 1.01);
        cloud->densificationColors() = StereoPointCloud::Matrix3Xb::Constant(3, 25, 9);
        // Parents are looked up among the main points, so both position sets must be final here.
        // The spacing is computed before the first save, so that both saves write a value that is
        // already known.
        cloud->updateDensificationParents(false);
        cloud->computeAverageSpacing();
    }
};

} // namespace

TEST(StereoPointCloudStream, RecordOfEveryVersionLoads)
{
    VeskTest::LogCapture log;
    // The tags lie on both sides of each layout change: 0406, 0412, 0417, 0418, 0425 and 0426.
    for (const char* tag : {"Pelvar_0400", "Pelvar_0406", "Pelvar_0412", "Pelvar_0416", "Pelvar_0417", "Pelvar_0418",
                            "Pelvar_0420", "Pelvar_0424", "Pelvar_0425", "Pelvar_0426", "Pelvar_0430"}) {
        SCOPED_TRACE(tag);
        const std::string t = tag;
        // Cameras carry neighbours only in the newest records; without them
        // postLink turns the unseen main point into a densification point.
        const bool neighbours = t >= "Pelvar_0430";
        auto in = loadObjects(cloudStream(t, neighbours));
        ASSERT_TRUE(in);
        StereoPointCloud* cloud = firstCloud(*in);
        ASSERT_TRUE(cloud);
        EXPECT_EQ(cloud->getName(), "Dense");
        ASSERT_EQ(cloud->cameras().size(), 2u);
        EXPECT_TRUE(cloud->cameras()[0] && cloud->cameras()[1]);
        EXPECT_EQ(cloud->cameras()[0]->getName(), "cam1");

        // Asks the loaded camera instead of the tag. A split leaves the two seen points as main
        // points, and without one all three stay.
        const bool split = !cloud->cameras()[0]->hasNeighbors();
        const std::uint32_t mainCount = split ? 2u : 3u;
        ASSERT_EQ(cloud->getNumPoints(), mainCount);
        ASSERT_EQ(cloud->visibility().size(), mainCount);
        EXPECT_DOUBLE_EQ(cloud->positions()(0, 1), 1.5);
        EXPECT_EQ(cloud->colors()(0, 1), 10);
        EXPECT_FLOAT_EQ(cloud->normals()(2, 0), 1.0f);

        // The second camera of the list is index 1, whatever the layout.
        ASSERT_EQ(cloud->visibility()[0].size(), 1u);
        EXPECT_EQ(cloud->visibility()[0][0].camera, 1);
        ASSERT_EQ(cloud->visibility()[1].size(), 2u);
        EXPECT_EQ(cloud->visibility()[1][0].camera, 0);
        // Records before 0412 hold neither confidence nor weight, and their entries load with the
        // full weight 255.
        std::uint8_t w0 = 255, w1 = 255;
        if (t >= "Pelvar_0412" && t <= "Pelvar_0424") {
            w0 = 255;      // confidence 1 over one entry
            // The point's confidence is shared evenly over its entries and scaled to a byte: 0.75
            // * 255 = 191.25, which becomes 191.
            w1 = 191;      // 1.5 / 2 = 0.75 -> 191
        } else if (t >= "Pelvar_0425") {
            // Point 0 is seen by camera index 1, which the record gives weight 200. The first
            // entry of point 1 is camera index 0, with weight 100.
            w0 = 200;
            w1 = 100;
        }
        EXPECT_EQ(cloud->visibility()[0][0].weight, w0);
        EXPECT_EQ(cloud->visibility()[1][0].weight, w1);

        // Densification points: from the record for 0417 .. 0425, plus the
        // split-off main point.
        // A split discards the record's own densification points.
        const std::uint32_t recordDense = (t >= "Pelvar_0417" && t < "Pelvar_0426") ? 2u : 0u;
        const std::uint32_t expectedDense = split ? 1u : recordDense;
        EXPECT_EQ(cloud->getNumDensificationPoints(), expectedDense);
        ASSERT_EQ(cloud->densificationParents().size(), expectedDense);
        // The cast also catches a negative parent, since -1 becomes 4294967295 and is not below
        // the main count.
        for (std::int32_t p : cloud->densificationParents())
            EXPECT_LT(static_cast<std::uint32_t>(p), mainCount);

        if (t >= "Pelvar_0418")
            EXPECT_DOUBLE_EQ(cloud->getAverageSpacing(), 0.25);
        else {
            // Computed on first use, as a load once did; a scale before that
            // use scales the computed value, and a save writes it.
            StereoPointCloud fresh(*cloud);
            fresh.computeAverageSpacing();
            StereoPointCloud scaled(*cloud);
            scaled.scale(2, 2, 2);
            EXPECT_DOUBLE_EQ(scaled.getAverageSpacing(), 2 * fresh.getAverageSpacing());
            const auto saved = loadObjects(saveObjects({cloud}));
            ASSERT_TRUE(saved);
            ASSERT_TRUE(firstCloud(*saved));
            // Reads the cached value directly, because getAverageSpacing would compute a missing
            // one and hide that the save had not written it.
            EXPECT_EQ(firstCloud(*saved)->averageSpacingCache(), fresh.getAverageSpacing());
            EXPECT_EQ(cloud->getAverageSpacing(), fresh.getAverageSpacing());
        }
    }
    EXPECT_FALSE(log.contains("Mismatched bytes"));
}

TEST(StereoPointCloudStream, PostLinkSplitsUnseenPointsOffWhenACameraHasNoNeighbours)
{
    // The 0420 layout carries two densification points of its own, so the test can see that the
    // split replaces them and does not add to them.
    auto in = loadObjects(cloudStream("Pelvar_0420", false));
    ASSERT_TRUE(in);
    StereoPointCloud* cloud = firstCloud(*in);
    ASSERT_TRUE(cloud);
    // Split: the two record points are discarded, the unseen main point
    // (3.5, -1, 2) is the only densification point; its parent is the
    // nearest main point (1.5, -1, 2).
    ASSERT_EQ(cloud->getNumDensificationPoints(), 1u);
    EXPECT_DOUBLE_EQ(cloud->densificationPositions()(0, 0), 3.5);
    // Red is 20 because the moved point is the third of the record, i = 2 with red 10 * i. The
    // colour travels with the position.
    EXPECT_EQ(cloud->densificationColors()(0, 0), 20);
    // The parent index counts the main points left after the split: x = 1.5 is 2 away from 3.5,
    // and x = 0.5 is 3 away.
    EXPECT_EQ(cloud->densificationParents()[0], 1);
}

TEST(StereoPointCloudStream, UnseenPointsMovedOnLinkJoinTheSavedDensificationPoints)
{
    // Cameras without neighbours, as in a photo project: linking moves the
    // unseen main points into the densification points, and the dense
    // block read after it adds the saved ones instead of replacing them.
    SavedScene scene;
    // Cleared before saving, so that the saved cameras have no neighbours and the load takes the
    // splitting path.
    scene.a->getNeighbors().clear();
    scene.b->getNeighbors().clear();
    std::size_t unseen = 0;
    for (const auto& list : scene.cloud->visibility())
        unseen += list.empty() ? 1 : 0;
    ASSERT_GT(unseen, 0u);
    // Both are taken from the unsplit cloud, so the parents in the block are numbered among all 40
    // main points.
    const std::vector<char> saved = saveObjects({scene.cloud.get()});
    const std::string block = denseBlock(*scene.cloud);

    auto in = loadObjects(saved);
    ASSERT_TRUE(in);
    StereoPointCloud* loaded = firstCloud(*in);
    ASSERT_TRUE(loaded);
    std::istringstream dense(block);
    ASSERT_TRUE(loaded->loadDenseData(dense, 0, 3));
    // With 10 unseen points the loaded cloud keeps 30 main points, and 25 + 10 = 35 densification
    // points come together.
    EXPECT_EQ(loaded->getNumPoints(), 40u - unseen);
    EXPECT_EQ(loaded->getNumDensificationPoints(), 25u + unseen);
    // Every point is still there: 40 on the unit sphere, 25 at radius 1.01.
    const StereoPointCloud::Matrix3Xd all = loaded->getAllPositions();
    ASSERT_EQ(all.cols(), 65);
    int onUnit = 0, outside = 0;
    for (Eigen::Index j = 0; j < all.cols(); ++j) {
        const double r = all.col(j).norm();
        // The two spheres are 0.01 apart, far more than the tolerance of 1e-5, so no point can
        // count for both. The tolerance leaves room for positions stored with float precision.
        onUnit += std::abs(r - 1.0) < 1e-5 ? 1 : 0;
        outside += std::abs(r - 1.01) < 1e-5 ? 1 : 0;
    }
    EXPECT_EQ(onUnit, 40);
    EXPECT_EQ(outside, 25);
    // Only 30 main points remain after the move, so a parent taken unchanged from the block could
    // point past the end. Each one must name a point that is still there.
    for (std::int32_t parent : loaded->densificationParents()) {
        EXPECT_GE(parent, 0);
        EXPECT_LT(parent, std::int32_t(loaded->getNumPoints()));
    }
}

TEST(StereoPointCloudStream, StreamingSizeOfTheDocumentedCloud)
{
    StereoPointCloud cloud;
    cloud.positions() = StereoPointCloud::Matrix3Xd::Zero(3, 2);
    cloud.normals() = StereoPointCloud::Matrix3Xf::Zero(3, 2);
    cloud.colors() = StereoPointCloud::Matrix3Xb::Zero(3, 2);
    cloud.cameras().push_back(nullptr);
    cloud.visibility() = {{Entry{0, 255}}, {}};
    // The size of the base class part is taken from the base class itself, so the two numbers
    // below cover only what the cloud adds.
    const std::int64_t header = cloud.VeskCore::Object::getStreamingSize("Pelvar_0430");
    // Count 4, two points of 24 + 12 + 3 = 39 bytes, camera list 4 + 4, visibility 4 + (4 + 3) + 4
    // and spacing 8 give 113. The null camera still takes its 4 bytes.
    EXPECT_EQ(cloud.getStreamingSize("Pelvar_0430"), header + 113);
    // Compared with 0430 there are two confidences (+8), no weight byte in the single entry (-1)
    // and a count of densification points (+4): 113 + 11 = 124.
    EXPECT_EQ(cloud.getStreamingSize("Pelvar_0424"), header + 124);
}

TEST(StereoPointCloudStream, SaveLoadSaveGivesIdenticalBytes)
{
    VeskTest::LogCapture log;
    SavedScene scene;
    const std::vector<char> first = saveObjects({scene.cloud.get()});
    const std::string firstBlock = denseBlock(*scene.cloud);

    auto in = loadObjects(first);
    ASSERT_TRUE(in);
    StereoPointCloud* loaded = firstCloud(*in);
    ASSERT_TRUE(loaded);
    std::istringstream block(firstBlock);
    // The record restores only the main points. The block has to follow it, since its parents are
    // checked against the main points already loaded.
    ASSERT_TRUE(loaded->loadDenseData(block, 0, 3));
    // All 40 stay main points, the unseen ones too, because both cameras were saved with a
    // neighbour.
    EXPECT_EQ(loaded->getNumPoints(), 40u);
    EXPECT_EQ(loaded->getNumDensificationPoints(), 25u);
    EXPECT_EQ(loaded->visibility(), scene.cloud->visibility());
    EXPECT_EQ(loaded->densificationParents(), scene.cloud->densificationParents());
    EXPECT_EQ(loaded->densificationColors(), scene.cloud->densificationColors());
    // Layout 3 keeps positions to float precision relative to the scale.
    EXPECT_LT((loaded->densificationPositions().toMatrix() - scene.cloud->densificationPositions().toMatrix()).cwiseAbs().maxCoeff(), 1e-6);

    const std::vector<char> second = saveObjects({loaded});
    // Any field lost, reordered or rounded differently by the load changes these bytes. The block
    // must also survive, so its float positions may not drift when they are written a second time.
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstBlock, denseBlock(*loaded));
    EXPECT_FALSE(log.contains("Warning"));
}

TEST(StereoPointCloudStream, DamagedRecordsFailTheLoad)
{
    VeskTest::LogCapture log;
    const std::vector<char> good = cloudStream("Pelvar_0430", true);
    ASSERT_TRUE(loadObjects(good));

    // Offset of the point count: after the two camera records and the
    // cloud's header.
    Bytes prefix;
    // The tag takes 11 bytes. Writing the same records after it again gives the offset of the
    // count without fixed numbers for the record sizes.
    prefix.data.assign(good.begin(), good.begin() + 11);
    cameraRecord(prefix, "Pelvar_0430", 1, 10, {2});
    cameraRecord(prefix, "Pelvar_0430", 2, 12, {1});
    prefix.text("Top Level").text("VeskBramor.StereoPointCloud").i32(3).text("Dense");
    const std::size_t countAt = prefix.data.size();
    std::int32_t stored = 0;
    std::memcpy(&stored, good.data() + countAt, 4);
    // Confirms that the offset really hits the count of 3. Otherwise the cases below would damage
    // some other field and prove nothing about the count.
    ASSERT_EQ(stored, 3);

    struct Case {
        const char* what;
        std::int32_t points;
    };
    // A count of 1 << 28 would need about 10 GB at 39 bytes a point, so it has to be refused
    // against the bytes present. A count of 4 makes the reader take the following lists as a
    // point.
    for (const Case& c : {Case{"negative count", -1}, Case{"count beyond the bytes", 1 << 28}, Case{"one too many", 4}}) {
        SCOPED_TRACE(c.what);
        std::vector<char> bad = good;
        std::memcpy(bad.data() + countAt, &c.points, 4);
        EXPECT_FALSE(loadObjects(bad));
    }
    // Truncated anywhere inside the cloud record.
    for (std::size_t cut : {countAt + 2, countAt + 50, good.size() - 3}) {
        std::vector<char> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(loadObjects(bad));
    }
}

TEST(StereoPointCloudStream, EntriesNamingNoListedCameraAreDropped)
{
    VeskTest::LogCapture log;
    // 0425 layout with camera index 7 of a two-camera list; 0400 layout with
    // the id of a camera that is in the stream but not in the cloud's list.
    for (const char* tag : {"Pelvar_0425", "Pelvar_0400"}) {
        SCOPED_TRACE(tag);
        const std::string t = tag;
        Bytes s;
        s.data.assign(t.begin(), t.end());
        // Neither camera has neighbours, yet all three points must remain main points below: each
        // keeps one valid entry and so is not unseen.
        cameraRecord(s, t, 1, 10, {});
        cameraRecord(s, t, 2, 12, {});
        s.text("Top Level").text("VeskBramor.StereoPointCloud").i32(3).text("");
        s.i32(3);
        for (int i = 0; i < 3; ++i) {
            if (t >= "Pelvar_0406")
                s.f64(i).f64(0).f64(0);
            else
                s.f32(static_cast<float>(i)).f32(0).f32(0);
            s.u8(0).u8(0).u8(0).f32(1).f32(0).f32(0);
        }
        s.i32(1).i32(1); // only camera 1 is in the list
        s.i32(3);
        for (int i = 0; i < 3; ++i) {
            s.i32(2);
            // Each point has one valid entry first and one naming no listed camera second. The
            // loader must still step over the bytes of the bad one, or all later fields would
            // shift.
            if (t >= "Pelvar_0425")
                s.u16(0).u8(255).u16(7).u8(255);
            else
                s.i32(1).i32(2);
        }
        if (t >= "Pelvar_0417" && t < "Pelvar_0426")
            s.i32(0);
        if (t >= "Pelvar_0418")
            s.f64(1.0);
        auto in = loadObjects(s.data);
        ASSERT_TRUE(in) << log.text();
        StereoPointCloud* cloud = firstCloud(*in);
        ASSERT_TRUE(cloud);
        ASSERT_EQ(cloud->visibility().size(), 3u);
        for (const auto& list : cloud->visibility()) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].camera, 0);
        }
        EXPECT_TRUE(log.contains("were dropped"));
    }
}

namespace {

// A dense-data block of the given layout for two points with parents 1, 0.
std::string blockOfLayout(int layout)
{
    Bytes s;
    s.i32(2);
    const double p[2][3] = {{1.0, 2.0, 3.0}, {-1.0, 0.5, 4.0}};
    const std::uint8_t c[2][3] = {{10, 20, 30}, {40, 50, 60}};
    const std::int32_t parent[2] = {1, 0};
    // Layouts 0 and 1 have the same bytes here, point by point. Layout 2 holds the same values
    // grouped: all positions, then all colours, then all parents.
    if (layout <= 1) {
        for (int j = 0; j < 2; ++j) {
            s.f64(p[j][0]).f64(p[j][1]).f64(p[j][2]);
            s.u8(c[j][0]).u8(c[j][1]).u8(c[j][2]);
            s.i32(parent[j]);
        }
    } else if (layout == 2) {
        for (int j = 0; j < 2; ++j)
            s.f64(p[j][0]).f64(p[j][1]).f64(p[j][2]);
        for (int j = 0; j < 2; ++j)
            s.u8(c[j][0]).u8(c[j][1]).u8(c[j][2]);
        for (int j = 0; j < 2; ++j)
            s.i32(parent[j]);
    } else {
        // Layout 3 stores a scale of 2 and an offset of (1, 1, 1), then floats relative to them.
        // The second y is (0.5 - 1) / 2 = -0.25 and is restored as -0.25 * 2 + 1 = 0.5.
        s.f64(2.0).f64(1.0).f64(1.0).f64(1.0);
        for (int j = 0; j < 2; ++j)
            for (int r = 0; r < 3; ++r)
                s.f32(static_cast<float>((p[j][r] - 1.0) / 2.0));
        for (int j = 0; j < 2; ++j)
            s.u8(c[j][0]).u8(c[j][1]).u8(c[j][2]);
        for (int j = 0; j < 2; ++j)
            s.i32(parent[j]);
    }
    return std::string(s.data.begin(), s.data.end());
}

// Gives the densification parents two valid targets, 0 and 1, at (0, 0, 0) and (1, 0, 0).
StereoPointCloud twoMainPoints()
{
    StereoPointCloud cloud;
    cloud.positions() = StereoPointCloud::Matrix3Xd::Zero(3, 2);
    cloud.positions()(0, 1) = 1.0;
    cloud.normals() = StereoPointCloud::Matrix3Xf::Zero(3, 2);
    cloud.colors() = StereoPointCloud::Matrix3Xb::Zero(3, 2);
    cloud.visibility().resize(2);
    return cloud;
}

// A stream that cannot seek or tell its length, like a pipe.
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string bytes) : mBytes(std::move(bytes))
    {
        // The whole text is the get area, so reads need no underflow. No seek function is
        // overridden, and the default ones of std::streambuf report failure, so tellg gives -1.
        setg(mBytes.data(), mBytes.data(), mBytes.data() + mBytes.size());
    }

private:
    std::string mBytes;
};

} // namespace

TEST(StereoPointCloudStream, DenseBlockOfEveryLayoutLoads)
{
    for (int layout = 0; layout <= 3; ++layout)
        for (bool seekable : {true, false}) {
            // The trace names the layout and the kind of stream, since the same checks run for all
            // eight combinations.
            SCOPED_TRACE(testing::Message() << "layout " << layout << (seekable ? " seekable" : " unseekable"));
            StereoPointCloud cloud = twoMainPoints();
            std::istringstream seeking(blockOfLayout(layout));
            UnseekableBuffer buffer(blockOfLayout(layout));
            std::istream piped(&buffer);
            std::istream& in = seekable ? static_cast<std::istream&>(seeking) : piped;
            ASSERT_TRUE(cloud.loadDenseData(in, 0, layout));
            ASSERT_EQ(cloud.getNumDensificationPoints(), 2u);
            EXPECT_NEAR(cloud.densificationPositions()(0, 0), 1.0, 1e-12);
            EXPECT_NEAR(cloud.densificationPositions()(1, 1), 0.5, 1e-7);
            EXPECT_NEAR(cloud.densificationPositions()(2, 1), 4.0, 1e-7);
            EXPECT_EQ(cloud.densificationColors()(2, 1), 60);
            EXPECT_EQ(cloud.densificationParents(), (std::vector<std::int32_t>{1, 0}));
        }
}

// A block larger than the pieces it is read in comes back whole, also
// from a stream that cannot tell its length, and a short one fails.
TEST(StereoPointCloudStream, DenseBlockOfManyPiecesLoads)
{
    StereoPointCloud saved = twoMainPoints();
    const Eigen::Index m = 150000; // 19 bytes each: 2.85 MB
    // Sets an empty list in the frame of the main points first. The columns are then filled one at
    // a time with setCol, without a full matrix to derive a frame from.
    saved.densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), saved.mainFrame());
    saved.densificationPositions().resize(3, m);
    saved.densificationColors().resize(3, m);
    saved.densificationParents().resize(std::size_t(m));
    for (Eigen::Index j = 0; j < m; ++j) {
        saved.densificationPositions().setCol(j, Eigen::Vector3d(double(j) * 1e-3, 0.5, -double(j % 7)));
        // The colour holds the low two bytes of j, so a piece placed at a wrong column shows:
        // column 300 has 44 and 1. The second byte wraps above 65535.
        saved.densificationColors().col(j) << std::uint8_t(j), std::uint8_t(j / 256), 9;
        saved.densificationParents()[std::size_t(j)] = std::int32_t(j % 2);
    }
    const std::string block = denseBlock(saved);
    for (bool seekable : {true, false})
        for (bool whole : {true, false}) {
            SCOPED_TRACE(testing::Message() << (seekable ? "seekable" : "unseekable") << (whole ? "" : ", short"));
            // The parents come last in the block, so cutting 5 bytes damages only the last two of
            // them. Everything before has been read by then, and the load must still keep none of
            // it.
            const std::string bytes = whole ? block : block.substr(0, block.size() - 5);
            std::istringstream seeking(bytes);
            UnseekableBuffer buffer(bytes);
            std::istream piped(&buffer);
            std::istream& in = seekable ? static_cast<std::istream&>(seeking) : piped;
            StereoPointCloud cloud = twoMainPoints();
            ASSERT_EQ(cloud.loadDenseData(in, 0, 3), whole);
            if (!whole) {
                EXPECT_EQ(cloud.getNumDensificationPoints(), 0u);
                continue;
            }
            ASSERT_EQ(cloud.densificationPositions().cols(), m);
            // Near x = 150 neighbouring floats are about 1.5e-5 apart, so the limit is wider than
            // the 1e-6 used for the small sphere.
            EXPECT_LT((cloud.densificationPositions().toMatrix() - saved.densificationPositions().toMatrix()).cwiseAbs().maxCoeff(), 1e-4);
            EXPECT_EQ(cloud.densificationColors(), saved.densificationColors());
            EXPECT_EQ(cloud.densificationParents(), saved.densificationParents());
        }
}

TEST(StereoPointCloudStream, EmptyBlockIsThirtySixBytes)
{
    StereoPointCloud cloud = twoMainPoints();
    const std::string block = denseBlock(cloud);
    // The count takes 4 bytes, the scale 8 and the offset 24. They are written even when there are
    // no points.
    EXPECT_EQ(block.size(), 36u);
    // A point is put in first to show that loading an empty block removes it and does not leave
    // the old state.
    cloud.densificationPositions() = StereoPointCloud::Matrix3Xd::Ones(3, 1);
    std::istringstream in(block);
    ASSERT_TRUE(cloud.loadDenseData(in, 0, 3));
    EXPECT_EQ(cloud.getNumDensificationPoints(), 0u);
    EXPECT_TRUE(cloud.densificationParents().empty());
}

TEST(StereoPointCloudStream, DamagedBlockFailsAndLeavesTheCloud)
{
    VeskTest::LogCapture log;
    const std::string good = blockOfLayout(3);
    std::string badParent = blockOfLayout(2);
    const std::int32_t nine = 9;
    // The last four bytes of layout 2 are the second point's parent. With two main points only 0
    // and 1 are valid.
    std::memcpy(&badParent[badParent.size() - 4], &nine, 4);
    std::string negative = good;
    const std::int32_t minus = -1;
    std::memcpy(&negative[0], &minus, 4);
    std::string huge = good;
    const std::int32_t many = 1 << 30;
    // The count is the first field. At 19 bytes a point, 1 << 30 points would need about 20 GB, so
    // the load must fail on the missing bytes.
    std::memcpy(&huge[0], &many, 4);

    struct Case {
        const char* what;
        std::string bytes;
        int layout;
        const char* message;
    };
    const Case cases[] = {
        {"short read", good.substr(0, good.size() - 1), 3, "ends early"},
        {"no count", good.substr(0, 2), 3, "ends early"},
        {"layout 4", good, 4, "unknown layout"},
        {"layout -1", good, -1, "unknown layout"},
        {"parent beyond the main points", badParent, 2, "parent index"},
        {"negative count", negative, 3, "invalid number of densification points"},
        {"count beyond the bytes", huge, 3, "ends early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a cloud that already has one recognisable point. Finding it
        // unchanged afterwards shows that the load replaces the points only once the whole block
        // has proved valid.
        StereoPointCloud cloud = twoMainPoints();
        cloud.densificationPositions() = StereoPointCloud::Matrix3Xd::Constant(3, 1, 7.0);
        cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Constant(3, 1, 5);
        cloud.densificationParents() = {1};
        std::istringstream in(c.bytes);
        EXPECT_FALSE(cloud.loadDenseData(in, 0, c.layout));
        EXPECT_EQ(cloud.getNumDensificationPoints(), 1u);
        EXPECT_EQ(cloud.densificationPositions()(0, 0), 7.0);
        EXPECT_EQ(cloud.densificationParents(), std::vector<std::int32_t>{1});
        EXPECT_TRUE(log.contains(c.message));
    }
}

TEST(StereoPointCloudStream, FailedBlockWriteIsReported)
{
    SavedScene scene;
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    EXPECT_FALSE(scene.cloud->writeDenseData(bad, 0, 3));
    // A stream that takes 100 bytes, as a full disk would.
    struct FullBuffer : std::streambuf {
        std::size_t room = 100;
        // Taking fewer bytes than offered makes std::ostream set badbit, which the writer has to
        // notice. The block has 36 + 25 * 19 = 511 bytes, so the room of 100 runs out part way.
        std::streamsize xsputn(const char*, std::streamsize n) override
        {
            const std::streamsize taken = std::min<std::streamsize>(n, static_cast<std::streamsize>(room));
            room -= static_cast<std::size_t>(taken);
            return taken;
        }
        int overflow(int) override { return traits_type::eof(); }
    } full;
    std::ostream broken(&full);
    EXPECT_FALSE(scene.cloud->writeDenseData(broken, 0, 3));
}
