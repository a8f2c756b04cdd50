// The keypoint job of one photograph on the CPU and on an emulated device.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/MultiMatch/VivovExtractor.h"
#include "DozuViD/PhotoFile.h"
#include "Platform/Device/EmulatedBackend.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/Threads.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// A Gaussian spot of the photograph: centre (pixel centres at integer
// coordinates), standard deviation in pixels, grey-level amplitude.
struct Spot {
    float x, y, sigma, amplitude;
};

// The spots the random photographs show: 80 of every size and sign.
std::vector<Spot> randomSpots(unsigned int w, unsigned int h)
{
    std::mt19937 rng(11);
    // Centres may lie right at the edge, so some spots are cut off by the border. Amplitudes of
    // either sign give bright and dark spots.
    std::uniform_real_distribution<float> px(0, static_cast<float>(w)), py(0, static_cast<float>(h)), sig(2.0f, 8.0f),
        amp(-90, 90);
    std::vector<Spot> spots;
    for (int i = 0; i < 80; ++i) {
        // One statement per draw: the order of the draws is fixed.
        const float x = px(rng), y = py(rng), sigma = sig(rng), amplitude = amp(rng);
        spots.push_back({x, y, sigma, amplitude});
    }
    return spots;
}

// A photograph on disk with the camera and settings that refer to it. The folder is built from
// tempFolder, so tempFolder must be declared first. Extractors get a pointer to the settings, so a
// Photo has to outlive them.
struct Photo {
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    // File names are appended directly, hence the trailing slash.
    std::string folder = tempFolder.dir().string() + "/";
    VeskCore::SettingsXml settings;
    Pointer0<Camera> camera{new Camera};
    // A photograph of grey 120 with the spots (random ones by default).
    Photo(unsigned int w, unsigned int h, bool calibrated, const std::vector<Spot>& given = {})
    {
        // An empty list selects the random spots, so a photograph without any spots cannot be
        // asked for.
        const std::vector<Spot> spots = given.empty() ? randomSpots(w, h) : given;
        // The three colour planes lie one after another and get the same value, which makes the
        // photograph grey.
        MobImage<unsigned char> image(w, h, 3, 1, 255);
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x) {
                float v = 120;
                for (const Spot& s : spots) {
                    const float dx = x - s.x, dy = y - s.y;
                    v += s.amplitude * std::exp(-(dx * dx + dy * dy) / (2 * s.sigma * s.sigma));
                }
                // Overlapping spots can push the sum outside 0 to 255, and converting such a float
                // to unsigned char would be undefined, so it is clamped first. The cast drops the
                // fraction: 219.7 becomes 219.
                for (int c = 0; c < 3; ++c)
                    image.mData[c * w * h + y * w + x] = static_cast<unsigned char>(std::max(0.0f, std::min(255.0f, v)));
            }
        // PNG is lossless, so the camera loads exactly these pixels. The checks are EXPECT because
        // the ASSERT macros of googletest cannot be used in a constructor.
        EXPECT_TRUE(PhotoFile::savePlanar(image, folder + "photo.png"));
        EXPECT_TRUE(camera->loadImage(folder + "photo.png"));
        camera->setName("photo.png");
        if (calibrated) {
            Pointer0<CameraCalibration> c(new CameraCalibration);
            Eigen::MatrixXd K(3, 3);
            // The matrix is filled row by row: a focal length of 500 pixels and the principal
            // point in the middle, (200, 150) for a photograph of 400 x 300.
            K << 500, 0, w / 2.0, 0, 500, h / 2.0, 0, 0, 1;
            c->setK(K);
            camera->setCalibration(c);
        }
        settings.setValue("Workspace", "TempPath", folder);
        settings.setValue("Miravel", "KeypointNumberOfLevels", 8);
    }
    ~Photo() { std::filesystem::remove_all(folder); }
};

} // namespace

TEST(VivovExtractor, ResultCodesAndCamerasWithoutWork)
{
    // A camera without a calibration is skipped: the job reports success with 0 but holds no
    // keypoints.
    Photo plain(64, 48, false);
    std::atomic<bool> abort{false}, pause{false};
    VivovExtractor none(plain.camera, &plain.settings, &abort, &pause, nullptr);
    EXPECT_EQ(none.computeKeypoints(), 0u);
    EXPECT_FALSE(none.hasKeypoints());

    // The extractors hold a pointer to the flag, and here it is raised before the job starts. Both
    // steps then answer 3.
    abort = true;
    VivovExtractor aborted(plain.camera, &plain.settings, &abort, &pause, nullptr);
    EXPECT_EQ(aborted.computeKeypoints(), 3u);
    EXPECT_EQ(aborted.computeDescriptors(), 3u);
    // The flag is still raised, yet the result changes to 85: the descriptor step refuses a device
    // before it looks at the abort flag.
    aborted.setDeviceId(0);
    EXPECT_EQ(aborted.computeDescriptors(), 85u);
}

TEST(VivovExtractor, KeypointsInCameraPixelsStrongestFirst)
{
    Photo photo(400, 300, true);
    // The photograph is 400 pixels wide and the limit is 200, so detection runs at half size and
    // coordinates must be multiplied by 2 to get back to camera pixels.
    photo.settings.setValue("Miravel", "MaxResolution", 200);
    std::atomic<bool> abort{false}, pause{false};
    VivovExtractor extractor(photo.camera, &photo.settings, &abort, &pause, nullptr);
    VeskTest::LogCapture log;
    ASSERT_EQ(extractor.computeKeypoints(), 0u);
    EXPECT_TRUE(log.contains("Detecting Keypoints (photo.png)"));
    EXPECT_FLOAT_EQ(extractor.getCoordinateScale(), 2.0f);
    ASSERT_TRUE(extractor.hasKeypoints());
    ASSERT_EQ(extractor.computeDescriptors(), 0u);
    EXPECT_TRUE(log.contains("Computing descriptors (photo.png)"));
    // With a threshold of -1 no keypoint is dropped, which the count below relies on.
    extractor.fillFeaturePoints(-1.0f);
    const auto& keypoints = photo.camera->getFeaturePoints();
    ASSERT_FALSE(keypoints.empty());
    std::size_t orientations = 0;
    float maxX = 0;
    // A keypoint gives one feature point per orientation: one with two orientations appears twice,
    // and one with none does not appear.
    for (const VivovKeypoint* r : extractor.getKeypoints())
        orientations += static_cast<std::size_t>(r->getOrientationCount());
    EXPECT_EQ(keypoints.size(), orientations);
    for (std::size_t i = 0; i < keypoints.size(); ++i) {
        // Detection coordinates end at 200, so a largest x above 250 is only possible after
        // scaling.
        maxX = std::max(maxX, keypoints[i]->getX());
        if (i > 0)
            EXPECT_GE(keypoints[i - 1]->getResponse(), keypoints[i]->getResponse());
    }
    EXPECT_GT(maxX, 250.0f); // camera pixels, not the 200-pixel detection image
    EXPECT_TRUE(log.contains(std::to_string(extractor.getKeypoints().size()) + " Keypoints found (photo.png)"));

    // A threshold above every response keeps nothing.
    extractor.fillFeaturePoints(1e30f);
    // Filling again replaces the camera's earlier feature points, so the list ends up empty
    // instead of keeping the first set.
    EXPECT_TRUE(photo.camera->getFeaturePoints().empty());
}

TEST(VivovExtractor, EmulatedDeviceGivesTheCpuKeypointsExactly)
{
    Photo photo(160, 120, true);
    std::atomic<bool> abort{false}, pause{false};
    // The reference is computed before the emulated device is installed.
    VivovExtractor cpu(photo.camera, &photo.settings, &abort, &pause, nullptr);
    ASSERT_EQ(cpu.computeKeypoints(), 0u);
    ASSERT_EQ(cpu.computeDescriptors(), 0u);

    Platform::Device::EmulatedConfig config;
    config.parallelBlocks = false; // thousands of small launches: no thread team per launch
    // The backend is global to the process. It is installed before the second extractor is built
    // and taken out again after its last step, so that later tests run without a device.
    Platform::Device::useEmulatedBackend(config);
    VivovExtractor gpu(photo.camera, &photo.settings, &abort, &pause, nullptr);
    gpu.setDeviceId(0);
    ASSERT_EQ(gpu.computeKeypoints(), 0u);
    // Descriptors are not computed on a device, and asking for them returns 85. The detected
    // keypoints survive the refusal, so going back to the CPU with -1 and calling again completes
    // the job.
    EXPECT_EQ(gpu.computeDescriptors(), 85u);
    gpu.setDeviceId(-1);
    ASSERT_EQ(gpu.computeDescriptors(), 0u);
    Platform::Device::useNoneBackend();

    const auto a = cpu.getKeypoints(), b = gpu.getKeypoints();
    ASSERT_EQ(a.size(), b.size());
    // Two empty lists would be equal as well, so an empty result has to fail here.
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->getX(), b[i]->getX()) << i;
        EXPECT_EQ(a[i]->getY(), b[i]->getY()) << i;
        EXPECT_EQ(a[i]->getSigma(), b[i]->getSigma()) << i;
        EXPECT_EQ(a[i]->getResponse(), b[i]->getResponse()) << i;
        ASSERT_EQ(a[i]->getOrientationCount(), b[i]->getOrientationCount()) << i;
        for (int o = 0; o < a[i]->getOrientationCount(); ++o) {
            EXPECT_EQ(a[i]->getLabel(o), b[i]->getLabel(o));
            EXPECT_EQ(std::memcmp(a[i]->getDescriptor(o), b[i]->getDescriptor(o), 128 * sizeof(float)), 0) << i;
        }
    }
}


TEST(VivovExtractor, SpotsAreFoundWhereTheyAreAndAsLargeAsTheyAre)
{
    // Bright and dark Gaussian spots of four sizes at places off the pixel
    // grid, on a photograph the detection sees at full size.
    const std::vector<Spot> spots = {{50.3f, 40.2f, 3.0f, 100.0f},
                                     {140.6f, 50.3f, 4.5f, -90.0f},
                                     {70.4f, 115.8f, 6.0f, 80.0f},
                                     {150.2f, 118.7f, 2.5f, -100.0f}};
    Photo photo(200, 160, true, spots);
    // The limit of 400 is above the 200 pixels of the photograph, so nothing is shrunk and the
    // scale is 1. The positions can then be compared with the spots directly.
    photo.settings.setValue("Miravel", "MaxResolution", 400);
    std::atomic<bool> abort{false}, pause{false};
    VivovExtractor extractor(photo.camera, &photo.settings, &abort, &pause, nullptr);
    ASSERT_EQ(extractor.computeKeypoints(), 0u);
    ASSERT_EQ(extractor.computeDescriptors(), 0u);
    ASSERT_EQ(extractor.getCoordinateScale(), 1.0f);
    const std::vector<VivovKeypoint*> keypoints = extractor.getKeypoints();
    ASSERT_GE(keypoints.size(), spots.size());
    // The strongest keypoints are the spots, one each, within a tenth of a
    // pixel of the centre, at the spot's scale (the scale-normalised
    // Laplacian of a Gaussian spot of deviation s peaks at sigma = s).
    std::vector<bool> found(spots.size(), false);
    // Keypoints come strongest first, so the first four are the ones to check.
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const VivovKeypoint* k = keypoints[i];
        SCOPED_TRACE("keypoint " + std::to_string(i) + " at " + std::to_string(k->getX()) + ", " +
                     std::to_string(k->getY()) + ", sigma " + std::to_string(k->getSigma()));
        std::size_t nearest = 0;
        for (std::size_t j = 1; j < spots.size(); ++j)
            if (std::hypot(k->getX() - spots[j].x, k->getY() - spots[j].y) <
                std::hypot(k->getX() - spots[nearest].x, k->getY() - spots[nearest].y))
                nearest = j;
        const Spot& s = spots[nearest];
        // Four keypoints on four spots without a repeat means that each spot has been found.
        EXPECT_FALSE(found[nearest]) << "a second keypoint on spot " << nearest;
        found[nearest] = true;
        EXPECT_LT(std::hypot(k->getX() - s.x, k->getY() - s.y), 0.1f) << "spot " << nearest;
        // The tolerance is relative: 0.45 pixels for a spot of sigma 3 and 0.9 for one of sigma 6.
        EXPECT_NEAR(k->getSigma(), s.sigma, 0.15f * s.sigma) << "spot " << nearest;
    }
    // In the camera's pixels, where the photograph is seen at full size, the
    // feature points of the spots stand at the same places and scales.
    extractor.fillFeaturePoints(-1.0f);
    for (const Spot& s : spots) {
        // A spot can have several feature points, one for each orientation, so at least one is
        // required and every one of them must have the right scale.
        int at = 0;
        for (const FeaturePointFrame* f : photo.camera->getFeaturePoints())
            if (std::hypot(f->getX() - s.x, f->getY() - s.y) < 0.1f) {
                ++at;
                EXPECT_NEAR(f->getScale(), s.sigma, 0.15f * s.sigma);
            }
        EXPECT_GE(at, 1) << "no feature point at " << s.x << ", " << s.y;
    }
}

// The engine extracts the photographs two at a time when the thread budget
// is even and one at a time otherwise: every photograph gets the same
// keypoints either way.
TEST(VivovExtractor, PhotographsSideBySideGiveTheKeypointsOfOneAtATime)
{
    // The cameras and the settings are used by address or shared pointer while the list grows, so
    // each Photo is held by pointer and stays where it was built.
    std::vector<std::unique_ptr<Photo>> photos;
    DozuViD::Miravel::CameraList cameras;
    for (int i = 0; i < 5; ++i) {
        std::vector<Spot> spots = randomSpots(240, 180);
        // Shifting the spots by 7 pixels per photograph gives each its own keypoints, so results
        // stored with the wrong camera would show.
        for (Spot& s : spots)
            s.x += 7.0f * static_cast<float>(i);
        photos.emplace_back(new Photo(240, 180, true, spots));
        photos.back()->camera->setName("photo" + std::to_string(i) + ".png");
        cameras.push_back(photos.back()->camera);
    }
    using Keypoint = std::tuple<float, float, float, float, std::vector<float>>;
    auto extract = [&](int threads) {
        // The budget has to be set before the engine runs, since it decides how many photographs
        // are worked on together. It is put back to 0 once extraction is over.
        VeskCore::Threads::applyToThisThread(threads);
        // One engine serves all five cameras with the settings of the first photograph, including
        // its temporary folder.
        Miravel engine(cameras, &photos.front()->settings, nullptr);
        EXPECT_TRUE(engine.extractKeypoints());
        VeskCore::Threads::applyToThisThread(0);
        // The values are copied out, descriptors included, because the next run extracts into the
        // same cameras.
        std::vector<std::vector<Keypoint>> all;
        for (const Pointer0<Camera>& camera : cameras) {
            all.emplace_back();
            for (const FeaturePointFrame* k : camera->getFeaturePoints())
                all.back().emplace_back(k->getX(), k->getY(), k->getScale(), k->getOrientation(),
                                        std::vector<float>(k->getDescriptor(),
                                                           k->getDescriptor() + FeaturePointFrame::kDescriptorSize));
        }
        return all;
    };
    // The odd budget of 3 takes one photograph at a time and 4 takes two. Five photographs leave
    // the last one without a partner in the second run.
    const std::vector<std::vector<Keypoint>> alone = extract(3), sideBySide = extract(4);
    ASSERT_EQ(alone.size(), cameras.size());
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        EXPECT_FALSE(alone[c].empty()) << c;
        // The comparison is exact and ordered, so a single differing float or two swapped
        // keypoints would fail it.
        EXPECT_TRUE(alone[c] == sideBySide[c]) << "photograph " << c;
    }
}
