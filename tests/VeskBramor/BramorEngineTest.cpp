// The dense engine facade: the box frame and its exact way back, abort and
// pause flags, and the engine's own setting defaults.
#include "CloudTestSupport.h"

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/BramorEngine.h"
#include "photoconsistency/PhotoconsistencyOptions.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <stdexcept>

using namespace CloudTest;

namespace {

// A ring of cameras around an object's sparse points.
struct Ring {
    BramorEngine::CameraList cameras;
    Pointer0<DozuViD::PointCloud> sparse{new DozuViD::PointCloud};

    // Places eight cameras 45 degrees apart on a circle of radius 6 at height 1.5, all facing the
    // origin, and 200 sparse points on a sphere of radius 1.3 moved by 0.2 along x.
    Ring()
    {
        for (int k = 0; k < 8; ++k) {
            const double a = 2 * M_PI * k / 8;
            cameras.push_back(lookAt({6 * std::cos(a), 6 * std::sin(a), 1.5}, {0, 0, 0}));
        }
        const Eigen::Matrix3Xd points = spherePoints(200, 1.3);
        for (Eigen::Index i = 0; i < points.cols(); ++i) {
            auto* p = new DozuViD::Point;
            p->setPosition(points(0, i) + 0.2, points(1, i), points(2, i));
            sparse->addPoint(p);
        }
        sparse->getBoundingBox().compute(Eigen::MatrixXd(points));
    }
    // Returns copies, so a snapshot taken before a move keeps the old matrices for comparison.
    std::vector<Eigen::MatrixXd> projections() const
    {
        std::vector<Eigen::MatrixXd> out;
        for (const auto& c : cameras)
            out.push_back(c->getProjectionMatrix());
        return out;
    }
    std::vector<Eigen::MatrixXd> positions() const
    {
        std::vector<Eigen::MatrixXd> out;
        for (const DozuViD::Point* p : sparse->getPoints())
            out.push_back(p->getPosition());
        return out;
    }
};

// The centre and the side lengths differ per axis, so a swapped axis or a forgotten shift changes
// the result. The first three rotation values form a unit vector: 0.36 + 0.64 = 1.
VeskCore::OrientedBox someBox()
{
    VeskCore::OrientedBox box;
    box.center = Eigen::Vector3d(0.5, -0.25, 0.1);
    box.size = Eigen::Vector3d(2, 1.5, 1);
    box.rotation = Eigen::Vector4d(0, 0.6, 0.8, 0.7);
    return box;
}

} // namespace

TEST(BramorEngine, BoxFrameAndBack)
{
    Ring ring;
    BramorEngine engine(nullptr, ring.cameras, ring.sparse);
    const auto P = ring.projections();
    const auto X = ring.positions();
    const Eigen::VectorXd lo = ring.sparse->getBoundingBox().min, hi = ring.sparse->getBoundingBox().max;
    const VeskCore::OrientedBox box = someBox();
    {
        // The constructor moves cameras, points and bounding box into the box frame and the
        // destructor moves them back, so the checks on the restored scene have to wait until this
        // scope ends.
        BramorEngine::BoxFrame frame(engine, box);
        // Inside: the box's centre is the origin, points are in box
        // coordinates, cameras still project them to the same pixels.
        const Eigen::Vector3d p = BramorEngine::toBoxFrame(box, Eigen::Vector3d(X[3](0), X[3](1), X[3](2)));
        const Eigen::MatrixXd& moved = ring.sparse->getPoints()[3]->getPosition();
        EXPECT_LT((Eigen::Vector3d(moved(0), moved(1), moved(2)) - p).norm(), 1e-12);
        // The maximum corner is the full box size, (2, 1.5, 1), and not half of it, although the
        // box's centre is the origin.
        EXPECT_EQ(ring.sparse->getBoundingBox().max, Eigen::VectorXd(box.size));
        const Eigen::Vector3d world(X[3](0), X[3](1), X[3](2));
        // Projects one point twice, by the old matrix from world coordinates and by the new one
        // from box coordinates. Dividing by the last component removes any common scale before the
        // pixels are compared.
        const Eigen::Vector3d h0 = Eigen::Matrix<double, 3, 4>(P[2]) * world.homogeneous();
        const Eigen::Vector3d h1 = Eigen::Matrix<double, 3, 4>(ring.cameras[2]->getProjectionMatrix()) * p.homogeneous();
        EXPECT_LT((h0.hnormalized() - h1.hnormalized()).norm(), 1e-9);
    }
    const auto P2 = ring.projections();
    const auto X2 = ring.positions();
    // The matrices may differ by rounding, but the points and the bounding box below must match
    // exactly, which transforming them back by arithmetic would not guarantee.
    for (std::size_t k = 0; k < P.size(); ++k)
        EXPECT_LT((P2[k] - P[k]).cwiseAbs().maxCoeff(), 1e-12);
    for (std::size_t i = 0; i < X.size(); ++i)
        EXPECT_EQ(X2[i], X[i]);
    EXPECT_EQ(ring.sparse->getBoundingBox().min, lo);
    EXPECT_EQ(ring.sparse->getBoundingBox().max, hi);
}

TEST(BramorEngine, SceneIsRestoredWhenAStageThrows)
{
    Ring ring;
    BramorEngine engine(nullptr, ring.cameras, ring.sparse);
    const auto P = ring.projections();
    const auto X = ring.positions();
    // The frame is alive when the exception leaves the block, so stack unwinding runs its
    // destructor before the macro catches the error, and the scene is checked after that.
    EXPECT_THROW(
        {
            BramorEngine::BoxFrame frame(engine, someBox());
            throw std::runtime_error("device allocation failed");
        },
        std::runtime_error);
    const auto P2 = ring.projections();
    for (std::size_t k = 0; k < P.size(); ++k)
        EXPECT_LT((P2[k] - P[k]).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_EQ(ring.positions(), X);
}

TEST(BramorEngine, DenseCloudBackToWorldMovesOnlyItsPoints)
{
    // A cloud without visibility whose cameras all have neighbours: moving
    // it back from the box frame leaves the shared cameras alone.
    Ring ring;
    // Closes the neighbours into a ring: camera 0 gets 1, and camera 7 gets 0 through the modulo.
    for (std::size_t k = 0; k < ring.cameras.size(); ++k)
        ring.cameras[k]->addNeighbor(ring.cameras[(k + 1) % ring.cameras.size()].get());
    Pointer0<StereoPointCloud> cloud(new StereoPointCloud);
    cloud->positions() = spherePoints(50);
    cloud->visibility().resize(50);
    cloud->cameras() = ring.cameras;
    BramorEngine engine(nullptr, ring.cameras, ring.sparse, cloud, false);
    EXPECT_TRUE(engine.isStereoPointCloudReady());
    const auto P = ring.projections();
    const VeskCore::OrientedBox box = someBox();
    const StereoPointCloud::Matrix3Xd world = cloud->positions();
    {
        BramorEngine::BoxFrame frame(engine, box);
        // Each column is computed from the saved world copy, so the result does not depend on what
        // the frame did to the cloud.
        for (Eigen::Index i = 0; i < 50; ++i)
            cloud->positions().col(i) = BramorEngine::toBoxFrame(box, world.col(i));
    }
    // Runs after the frame has closed, so the shared cameras are already back; if this call moved
    // them too, the comparison with P below would fail.
    BramorEngine::cloudToWorld(*cloud, box);
    EXPECT_LT((cloud->positions() - world).cwiseAbs().maxCoeff(), 1e-12);
    const auto P2 = ring.projections();
    for (std::size_t k = 0; k < P.size(); ++k)
        EXPECT_LT((P2[k] - P[k]).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(BramorEngine, AbortAndPauseFlags)
{
    Ring ring;
    BramorEngine engine(nullptr, ring.cameras, ring.sparse);
    EXPECT_FALSE(engine.isAborted());
    engine.pause();
    // The state is read through the shared flag here and through the getter after resume(), so the
    // two views have to agree.
    EXPECT_TRUE(engine.pauseFlag()->load());
    engine.resume();
    EXPECT_FALSE(engine.isPaused());
    engine.abort();
    EXPECT_TRUE(engine.abortFlag()->load());
    EXPECT_EQ(engine.getCameras().size(), 8u);
    EXPECT_EQ(engine.getPointCloud(), ring.sparse.get());
}

TEST(BramorEngine, DefaultDenseSettings)
{
    // A null settings pointer must be tolerated; the values checked below come from the second
    // call, on fresh settings.
    BramorEngine::setDefaultDenseSettings(nullptr);
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    EXPECT_EQ(settings.getInt("Texture", "MaxNumberOfVertices"), 100000);
    EXPECT_TRUE(settings.getBool("Stereo", "RawOutput"));
    EXPECT_EQ(settings.getInt("Stereo", "UseTiles"), 0);
    EXPECT_DOUBLE_EQ(settings.getDouble("Surface", "EdgeLengthTrimScale"), 30.0);
    EXPECT_DOUBLE_EQ(settings.getDouble("Texture", "UnwrappingFactor"), 0.7);
    EXPECT_EQ(settings.getInt("Surface", "KNNormal"), 200);

    const PhotoconsistencyParameters p;
    EXPECT_EQ(p.maxIterations, 45);
    EXPECT_EQ(p.numberOfNeighbors, 5);
    EXPECT_TRUE(p.symmetricPairs);
    EXPECT_EQ(p.maxPairAngle, 160.0f);
}
