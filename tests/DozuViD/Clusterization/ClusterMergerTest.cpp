#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <Eigen/Geometry>

#include "ClusterScene.h"
#include "DozuViD/ClusterMerger.h"
#include "DozuViD/Clusterization/TrackMatching.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/DescriptorSignatures.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/Pnp.h"
#include "VeskCore/SystemUtils.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using ClusterTest::ClusterScene;
using VeskCore::Pointer0;

namespace {

bool haveSignatures()
{
    return VeskCore::hasSse42();
}

// Descriptors are switched on because the two halves share no track after the split: similar
// keypoints are the only link left between them.
ClusterTest::SceneOptions mergerRingOptions()
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 20;
    o.dataset.numPoints = 1500;
    o.dataset.onlyInImage = true;
    o.dataset.minViews = 2;
    o.dataset.pointShape = VeskTest::SyntheticPointShape::Cylinder;
    o.dataset.maxViewAngle = 1.0;
    o.dataset.cameraHeightWave = 1.0;
    o.noise.pixelSigma = 0.3;
    o.descriptors = true;
    return o;
}

// One scene reconstructed twice: cameras 0..9 (cluster A, the truth frame,
// the scene's own tracks and cloud) and 10..19 (cluster B, moved by S, with
// tracks of its own built from the keypoints of its cameras).
struct Split {
    ClusterScene scene;
    Eigen::Matrix4d S = Eigen::Matrix4d::Identity();
    ClusterMerger::CameraList a, b;
    Pointer0<PointCloud> cloudA, cloudB;

    // Builds the halves in a fixed order: pose the cameras, move the keypoints of cameras 10 to 19
    // into new tracks, drop the tracks this empties, then rebuild the cameras' point lists from
    // what remains.
    Split() : scene(mergerRingOptions())
    {
        VeskTest::SyntheticRandom draw(4);
        // S is a similarity of scale 1.7. The determinant of its upper block is 1.7 cubed, 4.913,
        // so a cube root gives the scale back; the merge test uses this.
        S.block<3, 3>(0, 0) = 1.7 * draw.rotation(3.0);
        S.block<3, 1>(0, 3) = Eigen::Vector3d(3.0, -8.0, 12.0);
        for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
            scene.poseFromTruth(i, i < 10 ? Eigen::Matrix4d::Identity() : S);
            (i < 10 ? a : b).push_back(scene.cameras[i].get());
        }
        cloudA = scene.cloud;
        cloudB = Pointer0<PointCloud>(new PointCloud());
        for (std::size_t p = 0; p < scene.tracks.size(); ++p) {
            Point* t = scene.tracks[p];
            if (!t)
                continue;
            Point* u = new Point();
            // A copy of the list, since the loop below removes keypoints from the track it walks
            // over.
            const Point::FeaturePointList keys = t->getFeaturePoints();
            for (FeaturePointFrame* f : keys) {
                if (f->getCamera()->getIndex() < 10)
                    continue;
                Camera* c = f->getCamera();
                // The keypoint leaves the old track in all three records, keypoint list, cameras
                // and observations, before the new track takes it. No keypoint belongs to two
                // tracks.
                t->getFeaturePoints().remove(f);
                t->removeCamera(c);
                t->removeObservation(c);
                u->addFeaturePoint(f);
                u->addCamera(c);
            }
            // The last row of S is 0 0 0 1, so the fourth coordinate stays 1 and no division is
            // needed.
            const Eigen::Vector3d x = (S * scene.truth.points[p].homogeneous()).head<3>();
            u->setPosition(x(0), x(1), x(2));
            if (u->getFeaturePoints().empty())
                delete u;
            else
                cloudB->addPoint(u);
        }
        // Tracks seen only by the second half have lost all their keypoints and are deleted here.
        // The cloud still lists them until setPoints puts the survivors in place, so nothing may
        // walk over it in between.
        std::vector<Point*> keep;
        for (Point* t : cloudA->getPoints())
            if (!t->getFeaturePoints().empty())
                keep.push_back(t);
            else
                delete t;
        cloudA->setPoints(keep);
        // Deleted tracks become null instead of being erased, so that index p still names the same
        // point in scene.tracks and in truth.points.
        for (Point*& t : scene.tracks)
            if (t && std::find(keep.begin(), keep.end(), t) == keep.end())
                t = nullptr;
        // Every camera is cleared first and then filled from both clouds. Otherwise cameras 10 to
        // 19 would go on listing the first half's tracks, some of them deleted.
        for (auto& c : scene.cameras)
            c->clearPoints();
        for (PointCloud* cloud : {cloudA.get(), cloudB.get()})
            for (Point* t : cloud->getPoints())
                for (const auto& o : t->getObservations())
                    o.first->addPoint(t, Eigen::Vector2d(o.second(0), o.second(1)));
    }
    // Both references are dropped in the body, while scene and its cameras still exist.
    ~Split()
    {
        cloudB = nullptr;
        cloudA = nullptr;
    }
    ClusterMerger::PairList borderPairs() const
    {
        ClusterMerger::PairList pairs;
        // The halves meet at two places on the ring, between 9 and 10 and between 19 and 0, and
        // pairs are named at both. The camera of cluster A always comes first; the order counts,
        // as the test of rejected merges shows.
        for (auto ab : {std::make_pair(9, 10), std::make_pair(8, 11), std::make_pair(9, 11), std::make_pair(0, 19),
                        std::make_pair(1, 18), std::make_pair(0, 18)})
            pairs.emplace_back(scene.cameras[static_cast<std::size_t>(ab.first)].get(),
                               scene.cameras[static_cast<std::size_t>(ab.second)].get());
        return pairs;
    }
    // Worst centre distance and rotation angle (degrees) of the cameras
    // from the truth.
    std::pair<double, double> cameraError(const std::vector<std::size_t>& which) const
    {
        // Poses are compared without any alignment, because cluster A lies in the truth frame. For
        // a camera of cluster B the figures mean something only after it has been merged.
        double centre = 0.0, angle = 0.0;
        for (std::size_t i : which) {
            const Camera& c = *scene.cameras[i];
            centre = std::max(centre, (Eigen::Vector3d(c.getCenter()) - scene.trueCamera(i).center()).norm());
            angle = std::max(angle, VeskTest::rotationErrorDegrees(Eigen::Matrix3d(c.getRotation()),
                                                                   scene.trueCamera(i).R));
        }
        return {centre, angle};
    }
};

// Moves camera i out of the reconstruction: its keypoints leave their tracks
// and become its own, as the extraction would give them.
void detachCamera(Split& s, std::size_t i)
{
    Camera* e = s.scene.cameras[i].get();
    // Both loops walk over copies, as the removals change the camera's and the track's own lists.
    for (const auto& o : Camera::PointList(e->getPoints())) {
        Point* t = o.first;
        const Point::FeaturePointList keys = t->getFeaturePoints();
        for (FeaturePointFrame* f : keys)
            if (f->getCamera() == e) {
                t->getFeaturePoints().remove(f);
                // With its track pointer cleared and its place in the camera's own vector, the
                // keypoint counts as not yet linked.
                f->setPoint(nullptr);
                e->getFeaturePoints().push_back(f);
            }
        t->removeCamera(e);
        t->removeObservation(e);
    }
    e->clearPoints();
    // The pose is reset to K [I | 0], so a correct pose later on can only come from the resection.
    e->setPose(e->getK() * Eigen::MatrixXd::Identity(3, 4));
}

} // namespace

TEST(TrackMatching, ResponseRangesAndMutualBest)
{
    Pointer0<Camera> camera(new Camera());
    std::vector<std::unique_ptr<FeaturePointFrame>> owned;
    std::vector<float> d(FeaturePointFrame::kDescriptorSize, 0.0f);
    auto key = [&](float response, unsigned char label, int axis) {
        // A descriptor is 1 on one axis and 0 elsewhere: keys on the same axis are identical, keys
        // on different axes equally far apart.
        std::fill(d.begin(), d.end(), 0.0f);
        d[static_cast<std::size_t>(axis)] = 1.0f;
        owned.emplace_back(new FeaturePointFrame(camera, 0, 0, 1, 0, d.data(), response, true, label));
        return owned.back().get();
    };
    // The counts say how many leading entries of each list reach the range both share. The weakest
    // response in s is 5; all three of s reach it, but only 8 and 6 in t, hence 3 and 2. Swapping
    // the lists swaps the counts, and an empty list leaves the other one whole.
    TrackSamples s{{key(9, 0, 0), nullptr}, {key(7, 0, 1), nullptr}, {key(5, 0, 2), nullptr}};
    TrackSamples t{{key(8, 0, 0), nullptr}, {key(6, 0, 1), nullptr}, {key(4, 0, 2), nullptr}, {key(2, 0, 3), nullptr}};
    EXPECT_EQ(alignResponseRanges(s, t), std::make_pair(std::size_t(3), std::size_t(2)));
    EXPECT_EQ(alignResponseRanges(t, s), std::make_pair(std::size_t(2), std::size_t(3)));
    Keypoints k{key(8, 0, 0), key(5, 0, 1)};
    EXPECT_EQ(alignResponseRangesToKeypoints(s, k), std::make_pair(std::size_t(3), std::size_t(2)));
    EXPECT_EQ(alignResponseRanges(s, {}), std::make_pair(std::size_t(3), std::size_t(0)));

    // The skip ends the test here, but the range checks above need no signatures and have run on
    // every processor.
    if (!haveSignatures())
        GTEST_SKIP() << "the processor lacks SSE4.2";
    // Tracks are told apart by their Point pointers.
    std::vector<std::unique_ptr<Point>> tracks;
    for (int i = 0; i < 8; ++i)
        tracks.emplace_back(new Point());
    auto sample = [&](float response, unsigned char label, int axis, int track) {
        return TrackSample(key(response, label, axis), tracks[static_cast<std::size_t>(track)].get());
    };
    // Label 0: two on each side, crossed; label 1: one on side A only, its
    // perfect partner is never compared.
    TrackSamples A{sample(10, 0, 5, 0), sample(9, 0, 6, 1), sample(8, 1, 7, 2)};
    TrackSamples B{sample(10, 0, 6, 4), sample(9, 0, 5, 5), sample(8, 1, 7, 6), sample(8, 1, 9, 7)};
    std::vector<FeaturePointFrame*> all;
    for (auto& o : owned)
        all.push_back(o.get());
    ASSERT_TRUE(computeDescriptorSignatures(all));
    const auto pairs = matchTrackLists(A, B);
    // Track 0 and track 5 share axis 5, track 1 and track 4 share axis 6, so pairs follow the
    // descriptors and not the positions in the lists. Tracks 2 and 6 share axis 7 and still stay
    // unpaired, as label 1 has a single sample in A.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(tracks[0].get(), tracks[5].get()));
    EXPECT_EQ(pairs[1], std::make_pair(tracks[1].get(), tracks[4].get()));
}

TEST(ClusterMerger, MergesTwoReconstructionsOfOneScene)
{
    if (!haveSignatures())
        GTEST_SKIP() << "the processor lacks SSE4.2";
    Split s;
    // Sizes and the highest id are taken beforehand, because the merge changes the clouds, the
    // camera list and the ids.
    const std::size_t pointsA = s.cloudA->size(), pointsB = s.cloudB->size();
    std::int32_t maxA = 0;
    for (Camera* c : s.a)
        maxA = std::max(maxA, c->getId());
    ClusterMerger merger(nullptr, nullptr);
    Eigen::MatrixXd T;
    VeskTest::LogCapture log;
    const int moved = merger.mergeClusters(s.a, s.b, s.cloudA, s.cloudB, s.borderPairs(), T);
    ASSERT_EQ(moved, 10) << log.text();
    EXPECT_TRUE(log.contains("Clusters merged successfully. Points used: "));
    EXPECT_TRUE(log.contains("Computing descriptors signatures..."));
    // T carries B's frame onto A's: the inverse of S.
    ASSERT_EQ(T.rows(), 4);
    const Eigen::Matrix4d expected = s.S.inverse();
    // T has the scale of S inverted, about 0.59. It is divided out before the angle is measured,
    // since only a pure rotation can be compared as one.
    const double scale = std::cbrt(T.block<3, 3>(0, 0).determinant());
    EXPECT_NEAR(scale / std::cbrt(expected.block<3, 3>(0, 0).determinant()), 1.0, 1e-3);
    const Eigen::Matrix3d R = T.block<3, 3>(0, 0) / scale;
    const Eigen::Matrix3d Rt = expected.block<3, 3>(0, 0) / std::cbrt(expected.block<3, 3>(0, 0).determinant());
    EXPECT_LT(VeskTest::rotationErrorDegrees(R, Rt), 0.05);
    ASSERT_EQ(s.a.size(), 20u);
    const auto err = s.cameraError({10, 12, 15, 19});
    EXPECT_LT(err.first, 0.02);
    EXPECT_LT(err.second, 0.05);
    for (std::size_t i = 10; i < 20; ++i)
        EXPECT_GT(s.scene.cameras[i]->getId(), maxA);
    // Every point of B is now in A, fused or copied.
    const std::size_t fused = pointsB - s.cloudB->size();
    // Fused points leave cloud B, the copied ones are still counted there. If B had 700 points and
    // 40 were fused, it would keep 660, and A would grow by those 660.
    EXPECT_GT(fused, 5u);
    EXPECT_EQ(s.cloudA->size(), pointsA + pointsB - fused);
    // A fused track sees cameras of both halves.
    std::size_t spanning = 0;
    // Only fusing can give a track cameras of both halves, so spanning tracks cannot outnumber the
    // fused ones. The inner check makes sure that keypoints point back to the track now holding
    // them, not to the one they came from.
    for (Point* p : s.cloudA->getPoints()) {
        bool first = false, second = false;
        for (const Camera* c : p->getCameras())
            (c->getIndex() < 10 ? first : second) = true;
        spanning += first && second;
        for (const FeaturePointFrame* f : p->getFeaturePoints())
            EXPECT_EQ(f->getPoint(), p);
    }
    EXPECT_GT(spanning, 5u);
    EXPECT_LE(spanning, fused);
}

// Every refusal runs on the same Split, so the checks at the end cover all of them together:
// camera lists, clouds and poses must be as they were at the start.
TEST(ClusterMerger, RejectedMergesChangeNothing)
{
    if (!haveSignatures())
        GTEST_SKIP() << "the processor lacks SSE4.2";
    Split s;
    const Eigen::MatrixXd before = s.scene.cameras[12]->getProjectionMatrix();
    const std::size_t pointsA = s.cloudA->size(), pointsB = s.cloudB->size();
    ClusterMerger merger(nullptr, nullptr);
    Eigen::MatrixXd T;
    // Pairs the wrong way round are not candidates.
    ClusterMerger::PairList swapped;
    for (const auto& p : s.borderPairs())
        swapped.emplace_back(p.second, p.first);
    EXPECT_EQ(merger.mergeClusters(s.a, s.b, s.cloudA, s.cloudB, swapped, T), 0);
    ClusterMerger::CameraList empty;
    {
        VeskTest::LogCapture log;
        EXPECT_EQ(merger.mergeClusters(s.a, empty, s.cloudA, s.cloudB, s.borderPairs(), T), 0);
        EXPECT_TRUE(log.contains("Empty clusters"));
    }
    // Transformations that cannot be inverted move nothing.
    for (const Eigen::MatrixXd& bad : {Eigen::MatrixXd(Eigen::MatrixXd::Zero(4, 4)),
                                       Eigen::MatrixXd(Eigen::MatrixXd::Identity(3, 4))}) {
        VeskTest::LogCapture log;
        EXPECT_EQ(merger.applyTransformation(s.a, s.b, s.cloudA, s.cloudB, bad), -3);
        EXPECT_TRUE(log.contains("Invalid Transformation"));
    }
    EXPECT_EQ(s.a.size(), 10u);
    EXPECT_EQ(s.cloudA->size(), pointsA);
    EXPECT_EQ(s.cloudB->size(), pointsB);
    EXPECT_EQ(s.scene.cameras[12]->getProjectionMatrix(), before);
}

// The ids collide on purpose: cameras 0 to 4 against 0 to 2, points 10 to 12 against 0 to 2. The
// second cluster has to start one above the highest id of the first, so its cameras become 5, 6, 7
// and its first point 13.
TEST(ClusterMerger, RenumbersIdsAboveTheFirstCluster)
{
    ClusterMerger merger(nullptr, nullptr);
    std::vector<Pointer0<Camera>> owned;
    ClusterMerger::CameraList a, b;
    for (int i = 0; i < 8; ++i) {
        owned.emplace_back(new Camera());
        owned.back()->setId(i < 5 ? i : i - 5);
        (i < 5 ? a : b).push_back(owned.back().get());
    }
    Pointer0<PointCloud> cloudA(new PointCloud()), cloudB(new PointCloud());
    for (int i = 0; i < 3; ++i) {
        cloudA->addPoint(new Point());
        cloudA->getPoints().back()->setId(10 + i);
        cloudB->addPoint(new Point());
        cloudB->getPoints().back()->setId(i);
    }
    merger.renumberIds(a, b, cloudA, nullptr);
    std::vector<std::int32_t> ids;
    for (Camera* c : b)
        ids.push_back(c->getId());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 6, 7}));
    EXPECT_EQ(cloudB->getPoints()[2]->getId(), 2); // one cloud missing: points keep theirs
    merger.renumberIds(a, b, cloudA, cloudB);
    EXPECT_EQ(cloudB->getPoints()[0]->getId(), 13);
}

TEST(ClusterMerger, NewCamerasAreResectedOneByOne)
{
    if (!haveSignatures())
        GTEST_SKIP() << "the processor lacks SSE4.2";
    Split s;
    // Cluster A alone is the reconstruction; cameras 10 and 11 are new, and
    // only camera 9 is named as a neighbour of camera 10.
    detachCamera(s, 10);
    detachCamera(s, 11);
    ClusterMerger merger(nullptr, nullptr);
    ClusterMerger::CameraList fresh{s.scene.cameras[10].get(), s.scene.cameras[11].get()};
    ClusterMerger::PairList pairs{{s.scene.cameras[9].get(), s.scene.cameras[10].get()}};
    VeskTest::LogCapture log;
    // Without an image the extraction finds nothing: the resection works on
    // the keypoints the camera holds.
    const int merged = [&] {
        int n = 0;
        // Each camera that is oriented joins the references for the next one. Camera 11 is named
        // in no pair, so camera 10 has to be tried before it.
        ClusterMerger::PairList references = pairs;
        for (Camera* c : fresh)
            if (merger.orientCamera(s.a, c, references) > 0) {
                references.emplace_back(c, nullptr);
                ++n;
            }
        return n;
    }();
    EXPECT_EQ(merged, 2);
    EXPECT_TRUE(log.contains("Camera merged successfully. Points used: "));
    ASSERT_EQ(s.a.size(), 12u);
    const auto err = s.cameraError({10, 11});
    EXPECT_LT(err.second, 0.1);
    EXPECT_LT(err.first, 0.02);
    for (std::size_t i : {std::size_t(10), std::size_t(11)}) {
        Camera* e = s.scene.cameras[i].get();
        // The camera's own keypoint vector must end up empty; what was linked is reached through
        // its points instead. The link has to hold both ways, from camera to point and from point
        // to camera.
        EXPECT_TRUE(e->getFeaturePoints().empty());
        EXPECT_GT(e->getPoints().size(), 5u);
        for (const auto& o : e->getPoints())
            EXPECT_TRUE(o.first->hasCamera(e));
    }

    // A camera that shares nothing with its references is refused and keeps
    // no keypoint.
    detachCamera(s, 15);
    Camera* far = s.scene.cameras[15].get();
    // The camera does hold keypoints before the attempt, so finding none afterwards is the work of
    // the refusal.
    ASSERT_FALSE(far->getFeaturePoints().empty());
    EXPECT_EQ(merger.orientCamera(s.a, far, pairs), 0);
    EXPECT_TRUE(log.contains("Clusters merge failed. (pts "));
    EXPECT_TRUE(far->getFeaturePoints().empty());
    EXPECT_EQ(s.a.size(), 12u);
}

TEST(MergeEstimation, PoseAndSimilarityAreRobustAndRepeatable)
{
    VeskTest::SyntheticRandom draw(9);
    Eigen::MatrixXd K = Eigen::MatrixXd::Identity(3, 3);
    K(0, 0) = K(1, 1) = 1000.0;
    K(0, 2) = 640.0;
    K(1, 2) = 480.0;
    const Eigen::Matrix3d R = draw.rotation(0.3);
    const Eigen::Vector3d t(0.2, -0.1, 8.0);
    const int n = 100;
    // One correspondence per column: the point in rows 0 to 2, its pixel in rows 3 and 4.
    Eigen::MatrixXd D(5, n);
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d X(draw.uniform(-2, 2), draw.uniform(-2, 2), draw.uniform(-2, 2));
        const Eigen::Vector3d x = Eigen::Matrix3d(K) * (R * X + t);
        D.block<3, 1>(0, i) = X;
        D(3, i) = x(0) / x(2) + draw.gaussian(0.3);
        D(4, i) = x(1) / x(2) + draw.gaussian(0.3);
        // Columns 0, 1, 2, 10, 11, 12 and so on are the wrong ones, 30 of 100. They are moved 20
        // to 80 px in a random direction, far beyond the noise of 0.3 px.
        if (i % 10 < 3) // 30 % wrong links
            D.block<2, 1>(3, i) += draw.gaussian2(1.0).normalized() * draw.uniform(20, 80);
    }
    std::vector<std::int32_t> first;
    for (int run = 0; run < 2; ++run) {
        // A new estimator for each run: the same inliers in the same order show that its sampling
        // repeats itself.
        VeskCore::MobSac<VeskCore::Pnp> estimator{VeskCore::Pnp(K)};
        const std::vector<std::int32_t> I = estimator.run(D, 4.0, 1000, false, true, nullptr);
        if (run == 0) {
            first = I;
            std::size_t good = 0;
            for (std::int32_t i : I)
                good += i % 10 >= 3;
            // No wrong link may be accepted, while up to five of the 70 right ones may be missed.
            EXPECT_EQ(good, I.size());
            EXPECT_GE(I.size(), 65u);
            const Eigen::MatrixXd P = estimator.model().getProjectionMatrix();
            // P is known only up to a factor s, so the product is s R with determinant s cubed.
            // Dividing by the cube root removes the factor along with its sign: s = -2 gives -8
            // and again -2.
            const Eigen::Matrix3d Re = Eigen::Matrix3d(K).inverse() * P.leftCols(3);
            EXPECT_LT(VeskTest::rotationErrorDegrees(Re / std::cbrt(Re.determinant()), R), 0.1);
        } else {
            EXPECT_EQ(I, first);
        }
    }
    // Three correspondences are no sample to judge.
    VeskCore::MobSac<VeskCore::Pnp> few{VeskCore::Pnp(K)};
    EXPECT_TRUE(few.run(D.leftCols(3), 4.0, 1000, false, true, nullptr).empty());
}

namespace {

// An engine that "reconstructs" the new photographs as the given cluster.
class FakeEngine : public ClusterMerger::Engine {
public:
    FakeEngine(std::vector<Camera*> oriented, Pointer0<PointCloud> cloud, bool* destroyed)
        : mOriented(std::move(oriented)), mCloud(std::move(cloud)), mDestroyed(destroyed)
    {
    }
    // The cloud is released before the flag is set, so a true flag means that the engine no longer
    // holds it.
    ~FakeEngine() override
    {
        mCloud = nullptr;
        *mDestroyed = true;
    }
    // The pipeline always succeeds, so the failure in the test below comes from the merge and not
    // from the reconstruction.
    bool runPipeline() override { return true; }
    std::vector<Camera*> getOrientedCameras() override { return mOriented; }
    Pointer0<PointCloud> getPointCloud() override { return mCloud; }

private:
    std::vector<Camera*> mOriented;
    Pointer0<PointCloud> mCloud;
    bool* mDestroyed;
};

} // namespace

// The cameras belong to the scene and outlive the engine, while the points go with the engine's
// cloud. A camera still listing them after the failed merge would hold dangling pointers, hence
// the checks for empty lists at the end.
TEST(ClusterMerger, CamerasOfAFailedEngineMergeAreResetBeforeItsCloudGoes)
{
    if (!haveSignatures())
        GTEST_SKIP() << "the processor lacks SSE4.2";
    Split s;
    // As an engine leaves them: the keypoints of its tracks are also in the
    // cameras' keypoint vectors.
    for (Point* t : s.cloudB->getPoints())
        for (FeaturePointFrame* f : t->getFeaturePoints())
            f->getCamera()->getFeaturePoints().push_back(f);
    std::vector<Camera*> fresh(s.b.begin(), s.b.end());
    bool destroyed = false;
    // The engine alone holds its cloud.
    auto holder = std::make_shared<Pointer0<PointCloud>>(s.cloudB);
    // The test gives up its own reference. The factory then empties the holder, which every copy
    // of the lambda shares, so once it returns the engine has the last one.
    s.cloudB = nullptr;
    ClusterMerger merger(nullptr, nullptr);
    merger.setEngineFactory([&, holder](const std::vector<Camera*>& cameras, const VeskCore::Settings*,
                                        VeskCore::ProgressBar*) {
        EXPECT_EQ(cameras, fresh);
        Pointer0<PointCloud> cloud = *holder;
        *holder = nullptr;
        return std::unique_ptr<ClusterMerger::Engine>(new FakeEngine(fresh, cloud, &destroyed));
    });
    // No candidate pair: the cluster merge fails, every camera goes on alone
    // and (without photographs to extract from) is not merged.
    VeskTest::LogCapture log;
    // Zero means that no camera was merged, and the first cluster must still have its ten. The
    // flag shows that the engine was gone before the call returned.
    EXPECT_EQ(merger.mergeCameras(s.a, s.b, s.cloudA, {}), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(s.a.size(), 10u);
    for (Camera* c : s.b) {
        EXPECT_TRUE(c->getPoints().empty());
        EXPECT_TRUE(c->getFeaturePoints().empty());
    }
}
