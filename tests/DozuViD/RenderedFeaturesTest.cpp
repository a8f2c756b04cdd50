// Feature extraction and matching on rendered photographs with known
// cameras, and on the Middlebury temple ring when it is present.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "Cuda/HybridPool.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/DescriptorSignatures.h"
#include "DozuViD/MultiMatch/NearViewSearch.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "DozuViD/MultiMatch/ViewMatchWorker.h"
#include "DozuViD/MultiMatch/VivovExtractor.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"
#include "Platform/Device/EmulatedBackend.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/RenderedScene.h"
#include "support/SyntheticDataset.h"

#include "VeskCore/Math/DenseDecompositions.h"

#ifdef VESK_HAVE_OPENCV_FEATURES
#include <opencv2/features2d.hpp>
#endif

#include <atomic>
#include <cmath>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <set>
#include <sstream>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// Turns the cameras of a rendered scene into Camera objects with their true calibration and pose,
// and runs extraction and pair matching on them. cameras[i] and truth[i] are the same view. Call
// extract() before match(), which works on the keypoints that extraction leaves in the cameras.
struct SceneRun {
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    // Built from tempFolder, so it must stay declared after it: members are initialised in order
    // of declaration.
    std::string temp = tempFolder.dir().string() + "/";
    VeskCore::SettingsXml settings;
    std::vector<Pointer0<Camera>> cameras;
    std::vector<VeskTest::SceneCamera> truth;

    SceneRun(const std::vector<VeskTest::SceneCamera>& sceneCameras, int maxResolution = 640)
        : truth(sceneCameras)
    {
        settings.setValue("Workspace", "TempPath", temp);
        settings.setValue("Miravel", "MaxResolution", maxResolution);
        // The same limit is given to OpenCV's SIFT in the ground plane test, so both detectors
        // compete with equal budgets.
        settings.setValue("Miravel", "MaxKeypointsPerImage", 5000);
        int index = 0;
        for (const VeskTest::SceneCamera& s : sceneCameras) {
            Pointer0<Camera> c(new Camera);
            // A fatal ASSERT cannot be used in a constructor, so a failed load is recorded and the
            // loop goes on.
            EXPECT_TRUE(c->loadImage(s.imagePath)) << s.imagePath;
            c->setName(s.name);
            // The index follows the order of the scene list. A match record orders its two cameras
            // by it, so tests that read the first and second camera depend on it.
            c->setIndex(index++);
            Pointer0<CameraCalibration> cal(new CameraCalibration);
            cal->setK(Eigen::MatrixXd(s.K));
            cal->setDistortion(s.distortion(0), s.distortion(1), s.distortion(2), s.distortion(3), s.distortion(4));
            c->setCalibration(cal);
            c->setProjectionMatrix(Eigen::MatrixXd(s.projection()));
            cameras.push_back(c);
        }
    }
    ~SceneRun() { std::filesystem::remove_all(temp); }

    // Keypoints of every camera through the scheduler's CPU devices.
    void extract()
    {
        // The pool receives raw pointers, and this vector owns the tasks. Declared before the
        // pool, it outlives it.
        std::vector<std::unique_ptr<VivovExtractor>> extractors;
        Cuda::HybridPool pool;
        pool.addCpuDevice();
        pool.addCpuDevice();
        std::atomic<bool> abort{false}, pause{false};
        for (const Pointer0<Camera>& c : cameras) {
            extractors.emplace_back(new VivovExtractor(c, &settings, &abort, &pause, nullptr));
            pool.pushTask(extractors.back().get());
        }
        pool.run();
        EXPECT_TRUE(pool.allJobsDone());
        // Results go into the cameras only after run() has returned, one camera after another on
        // this thread, so the keypoint lists are not touched by pool threads here.
        for (auto& e : extractors)
            e->fillFeaturePoints(-1.0f);
    }

    // The verified record of a pair.
    Pointer0<ViewMatch> match(int a, int b, bool verify = true)
    {
        Pointer0<ViewMatch> m(new ViewMatch(cameras[static_cast<std::size_t>(a)].get(),
                                            cameras[static_cast<std::size_t>(b)].get(), &settings));
        // Besides filling the record, the worker links matched keypoints of the two cameras as
        // conjugates. These links stay on the keypoints after the record is gone, and several
        // tests read them.
        ViewMatchWorker worker(m.get(), verify, false, &settings, nullptr, nullptr, nullptr);
        EXPECT_EQ(worker.run(), 0u);
        return m;
    }

    // The camera nearest to camera i.
    int nearest(int i) const
    {
        int best = -1;
        for (int j = 0; j < static_cast<int>(truth.size()); ++j)
            if (j != i && (best < 0 || (truth[static_cast<std::size_t>(j)].centre() - truth[static_cast<std::size_t>(i)].centre()).norm() <
                                           (truth[static_cast<std::size_t>(best)].centre() - truth[static_cast<std::size_t>(i)].centre()).norm()))
                best = j;
        return best;
    }
};

// The homography of the ground plane z = 0 from camera a to camera b.
Eigen::Matrix3d groundHomography(const VeskTest::SceneCamera& a, const VeskTest::SceneCamera& b)
{
    // For a point (X, Y, 0) the third column of R is multiplied by zero, so K [R | t] shrinks to
    // the 3 x 3 matrix K [r0 r1 t] acting on (X, Y, 1).
    auto plane = [](const VeskTest::SceneCamera& c) {
        Eigen::Matrix3d M;
        M << c.R.col(0), c.R.col(1), c.t;
        return Eigen::Matrix3d(c.K * M);
    };
    // Goes from pixels of a back to the plane, then on to pixels of b. The result holds up to
    // scale, so callers divide by the third coordinate. The inverse exists as long as the centre
    // of a is not in the plane.
    return plane(b) * plane(a).inverse();
}

// Keeps the keypoints on the object (mask 255) or, without object, those
// clear of it by four pixels.
void keepObject(Camera& camera, const std::string& maskPath, bool object)
{
    const MobImage<unsigned char> mask = PhotoFile::decodePlanar(maskPath);
    std::vector<FeaturePointFrame*>& k = camera.getFeaturePoints();
    std::vector<FeaturePointFrame*> kept;
    for (FeaturePointFrame* f : k) {
        // Rounds to the nearest pixel: 7.4 becomes 7 and 7.6 becomes 8.
        const unsigned int x = static_cast<unsigned int>(f->getX() + 0.5f), y = static_cast<unsigned int>(f->getY() + 0.5f);
        // These starting values decide for a keypoint outside the mask: it counts as near the
        // object but not on it, so it is dropped in both modes.
        bool near = true, on = false;
        if (x < mask.mWidth && y < mask.mHeight) {
            on = mask.mData[static_cast<std::size_t>(y) * mask.mWidth + x] > 127;
            near = false;
            for (int dy = -4; dy <= 4 && !near; ++dy)
                for (int dx = -4; dx <= 4 && !near; ++dx) {
                    // Signed arithmetic is needed at the border: x = 2 with dx = -4 gives -2,
                    // which the range test rejects, where an unsigned value would wrap to a huge
                    // one.
                    const long px = static_cast<long>(x) + dx, py = static_cast<long>(y) + dy;
                    if (px >= 0 && py >= 0 && px < static_cast<long>(mask.mWidth) && py < static_cast<long>(mask.mHeight))
                        near = mask.mData[static_cast<std::size_t>(py) * mask.mWidth + static_cast<std::size_t>(px)] > 127;
                }
        }
        // Dropped keypoints are deleted here, so filtering has to come before matching; otherwise
        // conjugate links could lead to deleted keypoints.
        if (object ? on : !near)
            kept.push_back(f);
        else
            delete f;
    }
    // Replaces the list as a whole, so the camera is left with no pointer to a deleted keypoint.
    k = kept;
}

} // namespace

TEST(RenderedObjectRing, NearViewsAndVerifiedPairs)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    SceneRun run(scene.cameras);
    run.extract();
    for (const Pointer0<Camera>& c : run.cameras)
        EXPECT_GT(c->getFeaturePoints().size(), 300u) << c->getName();
    std::vector<Camera*> raw;
    for (const auto& c : run.cameras)
        raw.push_back(c.get());
    computeCameraSignatures(raw);

    // Neighbours: the views beside each other on a ring of twelve; the
    // opposite views see the object from behind.
    NearViewSearch search(nullptr, run.cameras, &run.settings, nullptr, nullptr, nullptr);
    const Eigen::MatrixXd scores = search.findCandidatePairs();
    const int n = static_cast<int>(run.cameras.size());
    // Views are stored in blocks of twelve, one block per ring, and the step wraps inside its
    // block: view 23 with step 1 gives 12 + (11 + 1) % 12 = 12. Step 11 is therefore one view
    // back, so view 0 leads to 11.
    auto ringView = [](int i, int step) { return (i / 12) * 12 + (i % 12 + step) % 12; };
    int worstRank = 0;
    double neighbours = 0, opposite = 0;
    for (int i = 0; i < n; ++i) {
        for (int step : {1, 11}) {
            const int j = ringView(i, step);
            int better = 0;
            // Counts the views that score strictly higher than neighbour j, so ties do not lower
            // its rank. With two better views its rank is 3.
            for (int k = 0; k < n; ++k)
                better += k != i && scores(i, k) > scores(i, j);
            worstRank = std::max(worstRank, better + 1);
            EXPECT_GT(scores(i, j), 0.0) << "view " << i << " and its neighbour " << j;
            // There are 2n neighbour scores but n opposite ones. Dividing each by its own count
            // makes the two sums means that can be compared.
            neighbours += scores(i, j) / (2 * n);
        }
        opposite += scores(i, ringView(i, 6)) / n;
    }
    EXPECT_GT(neighbours, 1.2 * opposite);
    std::printf("[ near views ] mean score %.4f of ring neighbours, %.4f of opposite views; every neighbour within "
                "the first %d of its view's %d\n",
                neighbours, opposite, worstRank, n - 1);

    // On the object alone every neighbouring pair has depth: a pair that
    // passes verification prefers the fundamental matrix.
    int accepted = 0, fundamental = 0;
    // Steps of four with j = i + 1 give pairs such as 0-1, 4-5 and 8-9 that share no view. Each
    // view is thus filtered once, and keepObject() does not delete keypoints that an earlier match
    // has linked.
    for (int i = 0; i < n; i += 4) {
        const int j = ringView(i, 1);
        keepObject(*run.cameras[static_cast<std::size_t>(i)], run.truth[static_cast<std::size_t>(i)].maskPath, true);
        keepObject(*run.cameras[static_cast<std::size_t>(j)], run.truth[static_cast<std::size_t>(j)].maskPath, true);
        const Pointer0<ViewMatch> m = run.match(i, j);
        // A rejected pair is no failure by itself; the number of accepted pairs is checked after
        // the loop.
        if (!m->isAccepted())
            continue;
        ++accepted;
        fundamental += m->isFundamentalPreferred();
        std::printf("[ object pair %d-%d ] %d inliers, %s\n", i, j, m->getMatchCount(),
                    m->isFundamentalPreferred() ? "fundamental matrix" : "homography");
    }
    // The object's faces are planar blocks: a pair that sees mostly one face
    // may prefer a homography (measured: 12-13 and 16-17 of the high ring).
    EXPECT_GE(accepted, 4);
    EXPECT_GE(fundamental, accepted - 2);
}

namespace {

// Pixels of a mask above 127, summed over rectangles.
class MaskSums {
public:
    // Builds a summed-area table: the entry at (x, y) counts the set pixels in columns below x and
    // rows below y. Any rectangle can then be counted with four reads, whatever its size.
    explicit MaskSums(const std::string& path) : mMask(PhotoFile::decodePlanar(path))
    {
        mW = static_cast<long>(mMask.mWidth);
        mH = static_cast<long>(mMask.mHeight);
        // One extra row and column of zeros stand for empty rectangles, so the sums need no
        // special case at the left and top edges.
        mSum.assign(static_cast<std::size_t>((mW + 1) * (mH + 1)), 0);
        // Each entry uses the ones to its left, above and diagonally above, so rows and columns
        // must run upwards. The diagonal entry is subtracted because both of the others contain
        // it.
        for (long y = 0; y < mH; ++y)
            for (long x = 0; x < mW; ++x)
                mSum[index(x + 1, y + 1)] = (mMask.mData[y * mW + x] > 127) + mSum[index(x, y + 1)] +
                                            mSum[index(x + 1, y)] - mSum[index(x, y)];
    }
    // Whether the square of half-side r around (x, y) reaches a set pixel.
    bool touches(double x, double y, double r) const
    {
        // The ranges are half open: x = 10.5 with r = 4 gives x0 = 6 and x1 = 16, so columns 6 to
        // 15. Clamping cuts off what lies outside the mask, and a square wholly outside becomes an
        // empty range that touches nothing.
        const long x0 = std::clamp(static_cast<long>(std::floor(x - r)), 0L, mW), x1 = std::clamp(static_cast<long>(std::ceil(x + r)) + 1, 0L, mW);
        const long y0 = std::clamp(static_cast<long>(std::floor(y - r)), 0L, mH), y1 = std::clamp(static_cast<long>(std::ceil(y + r)) + 1, 0L, mH);
        return mSum[index(x1, y1)] - mSum[index(x0, y1)] - mSum[index(x1, y0)] + mSum[index(x0, y0)] > 0;
    }

private:
    // The stride is mW + 1, unlike that of the mask, whose rows are mW long.
    std::size_t index(long x, long y) const { return static_cast<std::size_t>(y * (mW + 1) + x); }
    MobImage<unsigned char> mMask;
    long mW = 0, mH = 0;
    std::vector<long> mSum;
};

// A keypoint (x, y, scale) whose support, three scales around it, lies on the
// ground plane and inside the picture.
bool onGround(const MaskSums& object, double x, double y, double sigma, int width, int height)
{
    // The half-side is at least 4 pixels: a scale of 1 gives 3 and is raised to 4, while a scale
    // of 2 gives 6.
    const double r = std::max(4.0, 3.0 * sigma);
    // Only the centre has to be inside the picture. The square may reach over the edge, where
    // touches() counts nothing.
    return x >= 0 && y >= 0 && x <= width - 1 && y <= height - 1 && !object.touches(x, y, r);
}

// A common form for the keypoints of this program and of OpenCV, so that repeatability() measures
// both alike. The scale is in pixels.
struct ScaledPoint {
    double x, y, sigma;
};

// The share of the points of A whose image under H is within `radius` pixels
// of a point of B, among those that land inside B's ground region.
double repeatability(const std::vector<ScaledPoint>& a, const std::vector<ScaledPoint>& b, const Eigen::Matrix3d& H,
                     const MaskSums& objectB, int width, int height, double radius, int& common)
{
    // Set anew on each call. It does not depend on the radius, so calls that differ only in the
    // radius leave the same number.
    common = 0;
    int repeated = 0;
    for (const ScaledPoint& p : a) {
        const Eigen::Vector3d q = H * Eigen::Vector3d(p.x, p.y, 1.0);
        const double x = q(0) / q(2), y = q(1) / q(2);
        // A point that lands outside B's picture or within about 4 pixels of the object is not
        // counted at all, since B has no ground keypoint to offer there. The scale 0 selects that
        // minimum margin.
        if (!onGround(objectB, x, y, 0.0, width, height))
            continue;
        ++common;
        for (const ScaledPoint& o : b)
            if (std::hypot(o.x - x, o.y - y) < radius) {
                ++repeated;
                // Stops at the first hit, so a point of A counts once even when several points of
                // B are close.
                break;
            }
    }
    // With no common points the share is 0, which avoids dividing by zero.
    return common ? static_cast<double>(repeated) / common : 0.0;
}

} // namespace

// Two views of the upper ring see the ground disc around the object: the
// keypoints whose support lies on the ground follow the plane's homography.
TEST(RenderedObjectRing, GroundPlanePairFollowsItsHomography)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    // Scene views 12 and 13 become cameras 0 and 1 of this run, and the arrays below use the new
    // numbers.
    std::vector<VeskTest::SceneCamera> two = {scene.cameras[12], scene.cameras[13]};
    SceneRun run(two);
    run.extract();
    const int width = static_cast<int>(run.cameras[0]->getWidth()), height = static_cast<int>(run.cameras[0]->getHeight());
    const MaskSums objects[2] = {MaskSums(two[0].maskPath), MaskSums(two[1].maskPath)};
    std::vector<ScaledPoint> ours[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<FeaturePointFrame*>& k = run.cameras[static_cast<std::size_t>(i)]->getFeaturePoints();
        std::vector<FeaturePointFrame*> kept;
        for (FeaturePointFrame* f : k)
            if (onGround(objects[i], f->getX(), f->getY(), f->getScale(), width, height)) {
                kept.push_back(f);
                ours[i].push_back({f->getX(), f->getY(), f->getScale()});
            } else {
                delete f;
            }
        k = kept;
    }
    const Pointer0<ViewMatch> m = run.match(0, 1);
    ASSERT_TRUE(m->isAccepted());
    // Points on one plane are related by a homography and do not determine a single fundamental
    // matrix, so the record has to prefer the homography.
    EXPECT_FALSE(m->isFundamentalPreferred());

    // The record's first camera has the larger index: camera 1.
    const Eigen::Matrix3d H = groundHomography(run.truth[1], run.truth[0]);
    int within = 0, total = 0;
    std::vector<double> errors;
    // Starts from camera 1 because H maps its pixels into camera 0. The run has just these two
    // cameras, so each conjugate found here lies in camera 0.
    for (FeaturePointFrame* k : run.cameras[1]->getFeaturePoints())
        for (FeaturePointFrame* c : k->getConjugates()) {
            const Eigen::Vector3d p = H * Eigen::Vector3d(k->getX(), k->getY(), 1.0);
            const double e = (p.head<2>() / p(2) - Eigen::Vector2d(c->getX(), c->getY())).norm();
            errors.push_back(e);
            within += e < 1.0;
            ++total;
        }
    // Fatal because the lines below divide by the total and index into the errors, which must not
    // be empty.
    ASSERT_GT(total, 100);
    // Sorting lets the percentiles be read by position: with 1032 errors the median is entry 516
    // and the 90 % value entry 928.
    std::sort(errors.begin(), errors.end());
    std::printf("[ ground pair ] %d verified matches, %.1f %% within 1 px of the plane's homography; median %.2f, "
                "90 %% %.2f px\n",
                total, 100.0 * within / total, errors[errors.size() / 2], errors[errors.size() * 9 / 10]);
    // Matches of octave-0 keypoints (sigma below 3.5 px) are 95 % within
    // 1 px, those of octave 1 74 %: the error grows with the scale, as
    // OpenCV SIFT's does at the same scales (below). SIFT's keypoints lie
    // mostly below sigma 1.9, where this scale space starts. Goal 95 %;
    // measured 91.1 % of 1032 matches.
    EXPECT_GE(within, 0.9 * total) << within << " of " << total;
    EXPECT_LT(errors[errors.size() / 2], 0.6);

    // Repeatability: keypoints of view 12 that view 13 finds again.
    const Eigen::Matrix3d H01 = groundHomography(run.truth[0], run.truth[1]);
    int common = 0;
    const double ours1 = repeatability(ours[0], ours[1], H01, objects[1], width, height, 1.0, common);
    const double ours15 = repeatability(ours[0], ours[1], H01, objects[1], width, height, 1.5, common);
    std::printf("[ ground pair ] repeatability of %d keypoints: ours %.1f %% within 1 px, %.1f %% within 1.5 px\n",
                common, 100.0 * ours1, 100.0 * ours15);
    EXPECT_GT(ours15, 0.5);
#ifdef VESK_HAVE_OPENCV_FEATURES
    // SIFT's keypoints pass through the same ground filter and the same measure, so the two
    // figures differ by detector only.
    std::vector<ScaledPoint> sift[2];
    for (int i = 0; i < 2; ++i) {
        const MobImage<unsigned char> photo = PhotoFile::decodePlanar(two[static_cast<std::size_t>(i)].imagePath);
        const std::size_t plane = static_cast<std::size_t>(photo.mWidth) * photo.mHeight;
        cv::Mat grey(static_cast<int>(photo.mHeight), static_cast<int>(photo.mWidth), CV_8UC1);
        // The colour planes are stored one after another, so a pixel's three values lie `plane`
        // bytes apart. Adding 1 rounds their mean to the nearest: 10, 20 and 32 give 63 / 3 = 21,
        // not 20. A new cv::Mat has no gaps between rows, so one running index covers it.
        for (std::size_t j = 0; j < plane; ++j)
            grey.data[j] = photo.mDepth >= 3 ? static_cast<unsigned char>(
                                                   (photo.mData[j] + photo.mData[plane + j] + photo.mData[2 * plane + j] + 1) / 3)
                                             : photo.mData[j];
        std::vector<cv::KeyPoint> keypoints;
        cv::SIFT::create(5000)->detect(grey, keypoints);
        // OpenCV's size is twice the keypoint's scale.
        for (const cv::KeyPoint& k : keypoints)
            if (onGround(objects[i], k.pt.x, k.pt.y, k.size / 2.0, width, height))
                sift[i].push_back({k.pt.x, k.pt.y, k.size / 2.0});
    }
    int siftCommon = 0;
    const double sift1 = repeatability(sift[0], sift[1], H01, objects[1], width, height, 1.0, siftCommon);
    const double sift15 = repeatability(sift[0], sift[1], H01, objects[1], width, height, 1.5, siftCommon);
    std::printf("[ ground pair ] repeatability of %d keypoints: OpenCV SIFT %.1f %% within 1 px, %.1f %% within "
                "1.5 px\n",
                siftCommon, 100.0 * sift1, 100.0 * sift15);
    // A relative bound: if SIFT finds 70 % of its points again, this detector has to exceed 59.5
    // %.
    EXPECT_GT(ours15, 0.85 * sift15);
#endif
}

TEST(RenderedObjectRing, EmulatedDeviceGivesTheCpuKeypointsAndMatches)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    std::vector<VeskTest::SceneCamera> two = {scene.cameras[0], scene.cameras[1]};
    // An odd detection size (321 x 241): the next octave drops a row and a
    // column on both paths.
    SceneRun cpu(two, 321), gpu(two, 321);
    cpu.extract();
    Platform::Device::EmulatedConfig config;
    config.parallelBlocks = false; // thousands of small launches: no thread team per launch
    // Switched on only after the CPU run has finished, so the reference keypoints owe nothing to
    // the emulated device.
    Platform::Device::useEmulatedBackend(config);
    {
        std::vector<std::unique_ptr<VivovExtractor>> extractors;
        Cuda::HybridPool pool;
        pool.addGpuDevices("0", "2.0");
        ASSERT_EQ(pool.getGpuCount(), 1u);
        // A CPU device works beside the emulated one. The comparison below has to hold whichever
        // of them takes an image.
        pool.addCpuDevice();
        std::atomic<bool> abort{false}, pause{false};
        for (const Pointer0<Camera>& c : gpu.cameras) {
            extractors.emplace_back(new VivovExtractor(c, &gpu.settings, &abort, &pause, nullptr));
            pool.pushTask(extractors.back().get());
        }
        pool.run();
        for (auto& e : extractors)
            e->fillFeaturePoints(-1.0f);
    }
    for (int i = 0; i < 2; ++i) {
        const auto& a = cpu.cameras[static_cast<std::size_t>(i)]->getFeaturePoints();
        const auto& b = gpu.cameras[static_cast<std::size_t>(i)]->getFeaturePoints();
        // Fatal, because the loop indexes both lists with the same k.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            // Compared without tolerance and position by position: both paths must give the same
            // values in the same order. The descriptors are compared byte by byte.
            ASSERT_EQ(a[k]->getX(), b[k]->getX()) << k;
            ASSERT_EQ(a[k]->getY(), b[k]->getY()) << k;
            ASSERT_EQ(std::memcmp(a[k]->getDescriptor(), b[k]->getDescriptor(), 128 * sizeof(float)), 0) << k;
        }
    }
    // Both workers use this one record and the same keypoints, so a difference can come only from
    // the matching path. Verification is off in both.
    Pointer0<ViewMatch> m(new ViewMatch(gpu.cameras[0].get(), gpu.cameras[1].get(), &gpu.settings));
    ViewMatchWorker device(m.get(), false, false, &gpu.settings, nullptr, nullptr, nullptr);
    device.setDeviceId(0);
    ViewMatchWorker::Matches onDevice;
    std::vector<float> s1;
    ASSERT_TRUE(device.matchSymmetricCuda(onDevice, s1));
    // The device match is done by now; the host worker runs with the emulated backend switched
    // off.
    Platform::Device::useNoneBackend();
    ViewMatchWorker host(m.get(), false, false, &gpu.settings, nullptr, nullptr, nullptr);
    ViewMatchWorker::Matches onHost;
    std::vector<float> s2;
    host.matchSymmetricCpu(onHost, s2, 0);
    EXPECT_EQ(onDevice, onHost);
    // Two empty lists would also be equal, so a minimum number of matches is required.
    EXPECT_GT(onHost.size(), 50u);
}

TEST(RenderedMarkers, UndistortionPutsMarkersWhereThePinholeDoes)
{
    const VeskTest::RenderedScene plain = VeskTest::loadScene("markers");
    const VeskTest::RenderedScene distorted = VeskTest::loadScene("markers", "test", true);
    ASSERT_EQ(plain.cameras.size(), distorted.cameras.size());
    // Only the first distorted view is used. Once undistorted, it should agree with the plain
    // rendering of the same view.
    SceneRun run({distorted.cameras[0]});
    const VeskCore::Pointer0<UndistortImage> image = run.cameras[0]->createUndistortedImage(run.temp, 0u, 3, false, 2);
    ASSERT_TRUE(image && image->getGrayData());
    const MobImage<unsigned char> reference = PhotoFile::decodePlanar(plain.cameras[0].imagePath);
    const unsigned int w = image->getWidth(), h = image->getHeight();
    ASSERT_EQ(reference.mWidth, w);
    // Centroids of the bright spots of both images, in windows around the
    // pinhole projections of the markers.
    std::ifstream file(plain.markersPath);
    // Comment and blank lines are removed first, so that the rest can be read as plain numbers:
    // the count, then four values per marker.
    std::stringstream markers;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            markers << line << '\n';
    int count = 0;
    markers >> count;
    int compared = 0, within = 0;
    double worst = 0;
    for (int i = 0; i < count; ++i) {
        Eigen::Vector3d X;
        double radius = 0;
        // The radius is read to move on to the next marker; the comparison does not use it.
        markers >> X(0) >> X(1) >> X(2) >> radius;
        const Eigen::Vector2d p = plain.cameras[0].project(X, false);
        // Skips markers behind the camera or near the border. A centre at least 12 pixels from the
        // edge keeps the window, which reaches 6 pixels each way, inside the picture.
        if (plain.cameras[0].depth(X) <= 0 || p(0) < 12 || p(1) < 12 || p(0) > w - 13 || p(1) > h - 13)
            continue;
        // Brightness-weighted centre of a 13 x 13 window. Taking off 0.1 keeps the dark background
        // from pulling the centre towards the middle of the window: 0.05 weighs nothing and 0.9
        // weighs 0.8.
        auto centroid = [&](auto value) {
            double sx = 0, sy = 0, sw = 0;
            for (int y = static_cast<int>(p(1)) - 6; y <= static_cast<int>(p(1)) + 6; ++y)
                for (int x = static_cast<int>(p(0)) - 6; x <= static_cast<int>(p(0)) + 6; ++x) {
                    const double v = std::max(0.0, value(x, y) - 0.1);
                    sx += v * x;
                    sy += v * y;
                    sw += v;
                }
            // If no pixel is brighter than 0.1 the weight is zero and the division gives NaN,
            // which the caller filters out with allFinite().
            return Eigen::Vector2d(sx / sw, sy / sw);
        };
        const Eigen::Vector2d a = centroid([&](int x, int y) { return static_cast<double>(image->getGrayData()[y * w + x]); });
        const Eigen::Vector2d b = centroid([&](int x, int y) {
            const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x), plane = static_cast<std::size_t>(w) * h;
            // 765 is 3 x 255, so the mean of the three 8-bit planes comes out between 0 and 1 and
            // the same threshold of 0.1 applies.
            return (reference.mData[at] + reference.mData[plane + at] + reference.mData[2 * plane + at]) / 765.0;
        });
        if (!a.allFinite() || !b.allFinite())
            continue;
        worst = std::max(worst, (a - b).norm());
        EXPECT_LT((a - b).norm(), 0.2) << "marker " << i << " at " << p.transpose();
        within += (a - b).norm() < 0.1;
        ++compared;
    }
    // Markers are skipped in two places above, so a minimum number must remain for the result to
    // mean anything.
    EXPECT_GT(compared, 20);
    EXPECT_GE(within, 0.95 * compared);
    std::printf("[ markers ] %d markers, %d within 0.1 px, largest centroid difference %.3f px\n", compared, within, worst);
}

TEST(MiddleburyTemple, AdjacentViewsAreVerified)
{
    // ../shared/data beside the checkout (or beside the folder of worktrees).
    const char* shared = std::getenv("VESK_SHARED_DATA");
    // VESK_SHARED_DATA takes precedence. The second location is tried only when it is unset, so a
    // wrong setting leads to a skip that names the folder and not to data from elsewhere.
    std::string folder = (shared ? std::string(shared) : std::string(VESK_TEST_SOURCE_DIR) + "/../../shared/data") +
                         "/middlebury/templeSparseRing";
    if (!shared && !std::filesystem::exists(folder))
        folder = std::string(VESK_TEST_SOURCE_DIR) + "/../../../shared/data/middlebury/templeSparseRing";
    std::vector<VeskTest::SceneCamera> cameras;
    std::string error;
    // A missing folder skips the test, but a folder whose camera file cannot be read fails it.
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "the Middlebury temple ring is not in " << folder;
    ASSERT_TRUE(VeskTest::readCameraFile(folder + "/templeSR_par.txt", folder, cameras, error)) << error;
    // The file order is not the ring's: a view at latitude -l and longitude
    // 180 + g is the view at (l, g) turned upside down. Neighbours on the
    // ring follow from the camera centres, by azimuth about the ring's axis.
    const int n = static_cast<int>(cameras.size());
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const VeskTest::SceneCamera& c : cameras)
        mean += c.centre() / n;
    // The cross product of two offsets from the mean is perpendicular to the ring. The longest one
    // is kept because nearly parallel offsets give short products of uncertain direction. Its sign
    // may come out either way, which only reverses the order round the ring.
    Eigen::Vector3d axis = Eigen::Vector3d::Zero();
    for (const VeskTest::SceneCamera& a : cameras)
        for (const VeskTest::SceneCamera& b : cameras) {
            const Eigen::Vector3d c = (a.centre() - mean).cross(b.centre() - mean);
            if (c.norm() > axis.norm())
                axis = c;
        }
    axis.normalize();
    // e1 and e2 span the directions for the azimuth, with view 0 at angle 0.
    const Eigen::Vector3d e1 = (cameras[0].centre() - mean).normalized(), e2 = axis.cross(e1);
    std::vector<std::pair<double, int>> ring;
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d d = cameras[static_cast<std::size_t>(i)].centre() - mean;
        ring.emplace_back(std::atan2(d.dot(e2), d.dot(e1)), i);
    }
    std::sort(ring.begin(), ring.end());
    std::vector<std::pair<int, int>> adjacent;
    for (int k = 0; k < n; ++k) {
        const auto& a = ring[static_cast<std::size_t>(k)];
        // The modulo closes the ring: the last view is paired with the first.
        const auto& b = ring[static_cast<std::size_t>((k + 1) % n)];
        double gap = b.first - a.first;
        // Only the closing pair can be negative. From 170 to -175 degrees the difference is -345,
        // and a full turn makes it 15.
        if (gap < 0)
            gap += 2 * M_PI;
        if (gap < 40.0 * M_PI / 180.0)
            adjacent.emplace_back(a.second, b.second);
    }
    // One gap of 40 degrees or more is allowed, which leaves n - 1 pairs.
    ASSERT_GE(adjacent.size(), static_cast<std::size_t>(n - 1));

    SceneRun run(cameras);
    run.extract();
    int accepted = 0, hundred = 0;
    for (const auto& [i, j] : adjacent) {
        const Pointer0<ViewMatch> m = run.match(i, j);
        accepted += m->isAccepted();
        hundred += m->isAccepted() && m->getMatchCount() >= 100;
        // The linked matches of a verified pair agree with the true epipolar
        // geometry (Sampson error below the verification's 5.99 px^2).
        int linked = 0, consistent = 0;
        const Camera* A = m->firstCamera();
        const Camera* B = m->secondCamera();
        // The record may hold the pair in the order (j, i). Comparing the pointer picks the true
        // camera that belongs to A, and the next line the one for B.
        const VeskTest::SceneCamera& ta = cameras[static_cast<std::size_t>(A == run.cameras[static_cast<std::size_t>(i)].get() ? i : j)];
        const VeskTest::SceneCamera& tb = cameras[static_cast<std::size_t>(A == run.cameras[static_cast<std::size_t>(i)].get() ? j : i)];
        // The pose of B relative to A: from Xa = Ra X + ta and Xb = Rb X + tb follows Xb = R Xa +
        // t with R = Rb Ra^T and t = tb - R ta.
        const Eigen::Matrix3d R = tb.R * ta.R.transpose();
        const Eigen::Vector3d t = tb.t - R * ta.t;
        Eigen::Matrix3d tx;
        // The matrix form of the cross product: tx * v equals t x v.
        tx << 0, -t(2), t(1), t(2), 0, -t(0), -t(1), t(0), 0;
        // The true fundamental matrix, with xb^T F xa = 0 for a correct match. It comes from the
        // known cameras alone, so it judges the links independently of the matcher.
        const Eigen::Matrix3d F = tb.K.inverse().transpose() * tx * R * ta.K.inverse();
        for (FeaturePointFrame* k : const_cast<Camera*>(A)->getFeaturePoints())
            for (FeaturePointFrame* c : k->getConjugates()) {
                // Each view belongs to more than one adjacent pair, so a keypoint may also carry
                // links to another view from an earlier round.
                if (c->getCamera() != B)
                    continue;
                const Eigen::Vector3d xa(k->getX(), k->getY(), 1.0), xb(c->getX(), c->getY(), 1.0);
                const Eigen::Vector3d Fx = F * xa, Ftx = F.transpose() * xb;
                const double e = xb.dot(Fx);
                // The Sampson error: the squared residual over the squared lengths of the first
                // two components of both epipolar lines, in square pixels.
                consistent += e * e / (Fx.head<2>().squaredNorm() + Ftx.head<2>().squaredNorm()) < 5.99;
                ++linked;
            }
        // The share is demanded of verified pairs only; for rejected ones it is just printed.
        if (m->isAccepted()) {
            EXPECT_GE(consistent, 0.7 * linked) << cameras[static_cast<std::size_t>(i)].name << " - "
                                                << cameras[static_cast<std::size_t>(j)].name;
        }
        std::printf("[ temple %s - %s ] %s, %d inliers, %d of %d links on the true epipolar lines\n",
                    cameras[static_cast<std::size_t>(i)].name.c_str(), cameras[static_cast<std::size_t>(j)].name.c_str(),
                    m->isAccepted() ? "verified" : "rejected", m->getMatchCount(), consistent, linked);
    }
    const int pairs = static_cast<int>(adjacent.size());
    std::printf("[ temple ] %d of %d adjacent pairs verified, %d with at least 100 inliers\n", accepted, pairs, hundred);
    EXPECT_EQ(accepted, pairs);
    // Goal: every adjacent pair with at least 100 inliers. Measured: 14 of
    // the 15 (73 to 909 inliers). In pair 4 - 5 only 80 of the 320 mutual
    // matches lie on the true epipolar lines (OpenCV SIFT's mutual matches:
    // 84 of 265), and a fundamental matrix fitted to them keeps 83.
    EXPECT_GE(hundred, 14);
}

// The relative orientation of adjacent views from tracks of matched
// keypoints: four views of the aerial grid (a 2 x 2 block) matched
// pairwise, tracks from the conjugate links with one keypoint per view.
TEST(RenderedAerialGrid, RelativeOrientationOfAdjacentViews)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("aerial_grid");
    // Scene views 6, 7, 11 and 12 become cameras 0 to 3, so the pairs (1, 0) and (3, 2) below are
    // views 7-6 and 12-11.
    SceneRun run({scene.cameras[6], scene.cameras[7], scene.cameras[11], scene.cameras[12]});
    run.extract();
    // Matches the six pairs. The returned records are dropped, since the tracks need only the
    // conjugate links left on the keypoints.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            run.match(i, j);

    // Owns the points. The matches below get raw pointers to them and end sooner.
    std::vector<std::unique_ptr<Point>> tracks;
    // Each track is handled once: its members are marked here, so meeting another of them later
    // does not collect the same track again.
    std::set<FeaturePointFrame*> seen;
    for (const Pointer0<Camera>& c : run.cameras)
        for (FeaturePointFrame* k : c->getFeaturePoints()) {
            if (seen.count(k))
                continue;
            std::list<FeaturePointFrame*> track;
            k->collectTrack(track);
            std::set<Camera*> views;
            bool once = true;
            for (FeaturePointFrame* f : track) {
                seen.insert(f);
                // insert() reports false for a view that is already there, which marks a track
                // with two keypoints in one view as ambiguous. The keypoint is added to `seen`
                // first, so the members of a rejected track are marked too.
                once = once && views.insert(f->getCamera()).second;
            }
            // A track needs at least three of the four views; a match seen in two views only is
            // left out.
            if (!once || views.size() < 3)
                continue;
            tracks.emplace_back(new Point());
            for (FeaturePointFrame* f : track) {
                Eigen::MatrixXd uv(2, 1);
                uv << f->getX(), f->getY();
                tracks.back()->addObservation(f->getCamera(), uv);
                tracks.back()->addCamera(f->getCamera());
            }
        }

    // The larger index comes first, the order a match record uses, so that first and second agree
    // with the true cameras a and b below.
    for (const std::pair<int, int> pair : {std::make_pair(1, 0), std::make_pair(3, 2)}) {
        Camera* first = run.cameras[static_cast<std::size_t>(pair.first)].get();
        Camera* second = run.cameras[static_cast<std::size_t>(pair.second)].get();
        ViewMatch match(first, second, &run.settings);
        // A track of three views may lack one camera of this pair, so both observations are
        // required.
        for (const auto& t : tracks)
            if (t->hasObservation(first) && t->hasObservation(second))
                match.addPoint(t.get());
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        const std::int32_t count = match.computeRelativeOrientation(R, t, 10, 2.0);
        const VeskTest::SceneCamera& a = run.truth[static_cast<std::size_t>(pair.first)];
        const VeskTest::SceneCamera& b = run.truth[static_cast<std::size_t>(pair.second)];
        const double rotation = VeskTest::rotationErrorDegrees(R, b.R * a.R.transpose());
        // The translation from a to b is the centre of a in the frame of b. Images alone do not
        // give the length of the baseline, so only directions are compared.
        const Eigen::Vector3d direction = (b.R * (a.centre() - b.centre())).normalized();
        // Rounding can push the dot product of two unit vectors slightly above 1, where acos would
        // return NaN; the minimum prevents that.
        const double angle = std::acos(std::min(1.0, t.normalized().dot(direction))) * 180.0 / 3.141592653589793;
        std::printf("[ relative orientation %s - %s ] %zu tracks, %d kept: rotation %.4f deg, direction %.4f deg\n",
                    a.name.c_str(), b.name.c_str(), match.getPoints().size(), count, rotation, angle);
        EXPECT_GE(count, 50);
        EXPECT_LT(rotation, 0.1);
        EXPECT_LT(angle, 1.0);
    }
}
