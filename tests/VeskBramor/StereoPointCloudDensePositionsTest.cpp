// Densification positions held as float offsets: the project file's dense
// block comes out as the exact doubles gave it, and georeferenced
// coordinates keep their precision through edits and moves.
#include "CloudTestSupport.h"

#include <cstring>
#include <random>
#include <sstream>

using namespace CloudTest;

namespace {

// A patch of terrain in projected coordinates far from the origin: main
// points on a grid, densification points between them.
struct FarScene {
    StereoPointCloud::Matrix3Xd main, dense;
    FarScene()
    {
        std::mt19937 generator(7);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        main.resize(3, 64);
        for (int k = 0; k < 64; ++k)
            main.col(k) << 512345.678 + 2.0 * (k % 8) + jitter(generator),
                5123456.789 + 2.0 * (k / 8) + jitter(generator), 312.5 + jitter(generator);
        dense.resize(3, 500);
        for (int j = 0; j < 500; ++j)
            dense.col(j) = main.col(j % 64) + Eigen::Vector3d(jitter(generator), jitter(generator), jitter(generator));
    }
    StereoPointCloud cloud() const
    {
        StereoPointCloud c;
        c.positions() = main;
        c.normals() = StereoPointCloud::Matrix3Xf::Zero(3, main.cols());
        c.colors() = StereoPointCloud::Matrix3Xb::Constant(3, main.cols(), 30);
        c.visibility().resize(std::size_t(main.cols()));
        c.setDensificationPositions(dense);
        c.densificationColors() = StereoPointCloud::Matrix3Xb::Constant(3, dense.cols(), 40);
        c.updateDensificationParents(false);
        return c;
    }
};

// The dense block's layout 3 as written from the exact doubles: count,
// scale, centre (the running mean of the main points), then
// float((p - centre) / scale), colours and parents.
std::string blockFromDoubles(const StereoPointCloud& cloud, const StereoPointCloud::Matrix3Xd& dense)
{
    const auto& main = cloud.positions();
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    for (Eigen::Index k = 0; k < main.cols(); ++k)
        c = (main.col(k) + c * double(k)) / double(k + 1);
    double s = 1.1920928955078125e-7;
    for (Eigen::Index k = 0; k < main.cols(); ++k)
        s = std::max(s, (main.col(k) - c).cwiseAbs().maxCoeff());
    std::string out;
    auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    const std::int32_t m = std::int32_t(dense.cols());
    put(&m, 4);
    put(&s, 8);
    put(c.data(), 24);
    for (Eigen::Index j = 0; j < m; ++j)
        for (int r = 0; r < 3; ++r) {
            const float q = float((dense(r, j) - c(r)) / s);
            put(&q, 4);
        }
    for (Eigen::Index j = 0; j < m; ++j)
        put(&cloud.densificationColors()(0, j), 3);
    for (std::int32_t parent : cloud.densificationParents())
        put(&parent, 4);
    return out;
}

std::string block(const StereoPointCloud& cloud)
{
    std::ostringstream out;
    EXPECT_TRUE(cloud.writeDenseData(out, 0, 3));
    return out.str();
}

} // namespace

TEST(StereoPointCloudDensePositions, BlockIsTheOneTheDoublesGive)
{
    const FarScene scene;
    const StereoPointCloud cloud = scene.cloud();
    EXPECT_EQ(block(cloud), blockFromDoubles(cloud, scene.dense));

    // Points added by a merge and an older layout's doubles give the same
    // block too.
    StereoPointCloud merged;
    merged.positions() = scene.main;
    merged.normals() = StereoPointCloud::Matrix3Xf::Zero(3, scene.main.cols());
    merged.colors() = StereoPointCloud::Matrix3Xb::Constant(3, scene.main.cols(), 30);
    merged.visibility().resize(std::size_t(scene.main.cols()));
    merged.addPoints(StereoPointCloud::Matrix3Xd(3, 0), StereoPointCloud::Matrix3Xf(3, 0),
                     StereoPointCloud::Matrix3Xb(3, 0), {}, {},
                     VeskBramor::QuantisedPositions(scene.dense, merged.mainFrame()),
                     StereoPointCloud::Matrix3Xb::Constant(3, scene.dense.cols(), 40), false);
    EXPECT_EQ(block(merged), blockFromDoubles(merged, scene.dense));

    std::string layout2;
    auto put = [&layout2](const void* p, std::size_t n) { layout2.append(static_cast<const char*>(p), n); };
    const std::int32_t m = std::int32_t(scene.dense.cols());
    put(&m, 4);
    put(scene.dense.data(), 24 * std::size_t(m));
    for (Eigen::Index j = 0; j < m; ++j)
        put(&cloud.densificationColors()(0, j), 3);
    for (std::int32_t parent : cloud.densificationParents())
        put(&parent, 4);
    StereoPointCloud old = scene.cloud();
    std::istringstream in(layout2);
    ASSERT_TRUE(old.loadDenseData(in, 0, 2));
    EXPECT_EQ(block(old), blockFromDoubles(old, scene.dense));
}

TEST(StereoPointCloudDensePositions, FarCoordinatesKeepTheirPrecision)
{
    const FarScene scene;
    // The offsets' resolution in this frame: the patch's half-extent (about
    // 8 m) times 2^-24, well under a micrometre.
    const double resolution = 1e-6;
    auto within = [](const StereoPointCloud::Matrix3Xd& a, const StereoPointCloud::Matrix3Xd& b) {
        return (a - b).cwiseAbs().maxCoeff();
    };
    StereoPointCloud cloud = scene.cloud();
    EXPECT_LT(within(cloud.densificationPositions().toMatrix(), scene.dense), resolution);

    // A move of the whole cloud and its undo.
    const Eigen::Vector3d pivot(512350.0, 5123460.0, 300.0);
    cloud.rotateAroundPoint(pivot.x(), pivot.y(), pivot.z(), 0, 0, 1, 0.7);
    cloud.translate(-512000.0, 250.0, 3.0);
    cloud.translate(512000.0, -250.0, -3.0);
    cloud.rotateAroundPoint(pivot.x(), pivot.y(), pivot.z(), 0, 0, 1, -0.7);
    EXPECT_LT(within(cloud.densificationPositions().toMatrix(), scene.dense), 4 * resolution);

    // A translation and a uniform scaling move the frame, not the offsets.
    StereoPointCloud moved = scene.cloud();
    const StereoPointCloud::Matrix3Xf before = moved.densificationPositions().offsets();
    moved.translate(10.0, -20.0, 0.5);
    moved.scale(2.0, 2.0, 2.0);
    EXPECT_TRUE(moved.densificationPositions().offsets() == before);
    const StereoPointCloud::Matrix3Xd expected = ((scene.dense.colwise() + Eigen::Vector3d(10.0, -20.0, 0.5)) * 2.0);
    EXPECT_LT(within(moved.densificationPositions().toMatrix(), expected), 2 * resolution);

    // Removing points keeps the others' offsets exactly.
    StereoPointCloud edited = scene.cloud();
    std::vector<std::uint8_t> mask(64 + 500, 0);
    for (std::size_t j = 0; j < 500; j += 3)
        mask[64 + j] = 1;
    const StereoPointCloud::Matrix3Xd kept = edited.densificationPositions().toMatrix();
    edited.removePoints(mask);
    ASSERT_EQ(edited.getNumDensificationPoints(), 333u);
    Eigen::Index b = 0;
    for (Eigen::Index j = 0; j < 500; ++j)
        if (!mask[std::size_t(64 + j)])
            EXPECT_EQ(edited.densificationPositions().col(b++), Eigen::Vector3d(kept.col(j)));
}

// The extremes are the box of the decoded points, whatever the count (one
// point, a block's worth and one more, several blocks) and the sign of the
// frame's scale; none for no point.
TEST(StereoPointCloudDensePositions, ExtremesAreTheBoxOfThePoints)
{
    using VeskBramor::QuantisedPositions;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    for (const Eigen::Index n : {Eigen::Index(1), Eigen::Index(65537), Eigen::Index(200003)})
        for (const double scale : {3.5, -2.0}) {
            SCOPED_TRACE(testing::Message() << n << " points, scale " << scale);
            QuantisedPositions::Matrix3Xf offsets(3, n);
            for (Eigen::Index j = 0; j < n; ++j)
                offsets.col(j) << offset(random), offset(random), offset(random);
            // The lowest and highest of each row far apart in the list.
            if (n > 1) {
                offsets(0, n - 1) = -1.5f;
                offsets(1, 70000 % n) = 1.25f;
            }
            QuantisedPositions points;
            QuantisedPositions::Frame frame;
            frame.origin = Eigen::Vector3d(512300.0, 5123400.0, 250.0);
            frame.scale = scale;
            points.assign(frame, offsets);
            const QuantisedPositions::Matrix3Xd decoded = points.toMatrix();
            const QuantisedPositions::Matrix3Xd box = points.extremes();
            ASSERT_EQ(box.cols(), 2);
            EXPECT_EQ(Eigen::Vector3d(box.col(0)), Eigen::Vector3d(decoded.rowwise().minCoeff()));
            EXPECT_EQ(Eigen::Vector3d(box.col(1)), Eigen::Vector3d(decoded.rowwise().maxCoeff()));
        }
    EXPECT_EQ(QuantisedPositions().extremes().cols(), 0);
}
