/*
 * Computes depth candidates for single views of a small synthetic scene and checks the score and
 * depth volumes, the status and the region grid. The fixture holds the inputs as members; a test
 * changes them, calls run or one of the compute methods, and then reads the calculator. Some state
 * lives outside the calculator: a region factor per device number, the memory providers and the
 * device backend. Tests that set a factor therefore use a device number of their own, and the
 * memory figures and the backend are put back after use. Several tests compare volumes byte for
 * byte between two runs that should not differ.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "Platform/Device/EmulatedBackend.h"
#include "Platform/SystemInfo.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculator.h"
#include "VeskBramor/VeskDorneth/HistogramPool.h"
#include "VeskBramor/VeskDorneth/RegionFactorTable.h"
#include "VeskBramor/PlaneScene.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/SystemUtils.h"
#include "support/LogCapture.h"

using namespace VeskDorneth;

namespace {

// Keeps the step texts and tick resets it receives and ignores the other calls. It can also act as
// the user who aborts in the middle of a run: with abortOnRegion set, the first "Calculating
// regions" text raises the flag from inside the callback, at a known point of the computation and
// without a second thread. abortFlag must point to a live flag before abortOnRegion is set,
// because update dereferences it without a check.
class RecordingProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int ticks, const char* text) override { resets.emplace_back(ticks, text); }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char* text) override
    {
        updates.emplace_back(text);
        if (abortOnRegion && updates.back() == "Calculating regions")
            abortFlag->store(true);
    }
    void updateGlobal(const char*) override {}

    std::vector<std::pair<unsigned int, std::string>> resets;
    std::vector<std::string> updates;
    bool abortOnRegion = false;
    std::atomic<bool>* abortFlag = nullptr;
};

// The memory figures the region budget reads, restored afterwards.
struct MemoryFigures {
    MemoryFigures(std::uint64_t available, std::uint64_t total)
    {
        // The figures are captured by value, since the providers are called long after the
        // constructor's arguments are gone.
        Platform::setMemoryProvider([available] { return available; });
        Platform::setTotalMemoryProvider([total] { return total; });
    }
    // Installs empty providers, not the ones found at construction. Two objects must therefore not
    // overlap: the end of the older one would also remove the figures of the newer one.
    ~MemoryFigures()
    {
        Platform::setMemoryProvider({});
        Platform::setTotalMemoryProvider({});
    }
};

struct MrfDataFixture : ::testing::Test {
    VeskTest::PlaneScene scene = VeskTest::PlaneScene::row(3, 96, 72, 100.0, 0.8);
    std::vector<DornethMrfDataCalculator::ImageSize> sizes{3, {96, 72}};
    std::vector<MobImage<float>> images;
    std::vector<DornethMrfDataCalculator::CameraMatrix> matrices;
    VeskBramor::DepthMapViewParameters parameters;
    std::atomic<bool> abortFlag{false};
    std::atomic<bool> pauseFlag{false};

    void SetUp() override
    {
        for (int v = 0; v < 3; ++v) {
            images.push_back(scene.image(v));
            matrices.push_back(scene.P(v));
        }
        // Six labels make six channels in the score volume: 0 to 4 for scored candidates and 5 for
        // the unknown label, which holds mrfUnknownDataTerm in each pixel.
        parameters.labels = 6;
        parameters.resolution = 96;
        parameters.numberOfBins = 512;
        parameters.windowSize = 7;
        parameters.nccThreshold = 0.5f;
        parameters.mrfUnknownDataTerm = 0.7f;
    }

    // Regions of 10 x 10 on the device: a 10 x 8 grid over the 96 x 72
    // range image, the last column 6 pixels wide and the last row 2 high.
    std::unique_ptr<MemoryFigures> memory;
    void useRegionsOfTen(int device)
    {
        memory.reset(); // restores the figures before they are replaced
        memory = std::make_unique<MemoryFigures>(1u << 30, 1u << 30);
        const float budget = static_cast<float>((1u << 30) / 2);
        const float bytesPerPixel = std::sqrt(96.0f * 96.0f + 72.0f * 72.0f) * 24.0f;
        // The region area is the budget times the factor, divided by the bytes per pixel. The
        // diagonal is sqrt(9216 + 5184) = 120, so a pixel takes 120 * 24 = 2880 bytes and the
        // factor is 100.5 * 2880 / 536870912, about 0.00054. The extra half pixel over 100 keeps
        // float rounding from giving an area just below 100 and a side of 9.
        setRegionFactor(device, 100.5f * bytesPerPixel / budget);
    }

    // Computes view 0 against neighbours 1 and 2 from the members as they are now, so a test must
    // change images, parameters or the flags before the call. The flags are passed by address and
    // can still change while it runs.
    void run(DornethMrfDataCalculator& calc, int device = -1, unsigned int devices = 1)
    {
        calc.compute(sizes, images, 0, matrices, parameters, {1, 2}, scene.sparsePoints(8), MobImage<float>(),
                     scene.box(0.5), &abortFlag, &pauseFlag, devices, device);
    }
};

} // namespace

TEST_F(MrfDataFixture, BestCandidateLiesAtTheTrueDepth)
{
    DornethMrfDataCalculator calc;
    run(calc);
    ASSERT_EQ(calc.getStatus(), DornethMrfDataCalculator::Computed);
    const MobImage<float> score = calc.getScoreVolume(), depth = calc.getDepthVolume();
    ASSERT_EQ(score.width(), 96u);
    ASSERT_EQ(score.height(), 72u);
    ASSERT_EQ(score.channels(), 6u);
    EXPECT_EQ(calc.getScale(), 1.0f);
    const float binWidth = 1.0f / calc.getBinDensity();
    int inner = 0, good = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x) {
            EXPECT_EQ(score(x, y, 0, 5), 0.7f);
            // A window of 7 reaches 3 pixels to each side, and one more pixel is left out: columns
            // 0 to 3 and 92 to 95, rows 0 to 3 and 68 to 71. Their scored channels must stay
            // exactly zero.
            const bool border = x <= 3 || y <= 3 || x >= 96 - 4 || y >= 72 - 4;
            if (border) {
                for (unsigned int c = 0; c < 5; ++c) {
                    EXPECT_EQ(score(x, y, 0, c), 0.0f);
                    EXPECT_EQ(depth(x, y, 0, c), 0.0f);
                }
                continue;
            }
            ++inner;
            // Candidates in decreasing score; the first at the truth.
            for (unsigned int c = 1; c < 5; ++c)
                EXPECT_LE(score(x, y, 0, c), score(x, y, 0, c - 1));
            if (score(x, y, 0, 0) > 0.0f && std::abs(depth(x, y, 0, 0) - scene.depth(0, x, y)) < 2.0f * binWidth)
                ++good;
        }
    // The inner part is 88 x 64 = 5632 pixels, so at least 4506 of them must have their best
    // candidate within two bins of the true depth.
    EXPECT_GT(good, 0.8 * inner) << good << " of " << inner;
}

TEST_F(MrfDataFixture, UnequalInputsAreRefused)
{
    VeskTest::LogCapture log;
    // Leaves two images for three sizes and three matrices.
    images.pop_back();
    DornethMrfDataCalculator calc;
    run(calc);
    EXPECT_EQ(calc.getStatus(), DornethMrfDataCalculator::InvalidInput);
    EXPECT_NE(log.text().find("Error: Invalid input."), std::string::npos);
    EXPECT_TRUE(calc.getScoreVolume().empty());
}

TEST_F(MrfDataFixture, VolumesBeyondTheHostLimitFailWithoutTouchingTheRegionFactor)
{
    const int device = -41;
    const float before = getRegionFactor(device);
    DornethMrfDataCalculator calc;
    {
        // 150 kB available: the first output volume (166 kB) is refused.
        MemoryFigures memory(150000, 1 << 20);
        run(calc, device);
    }
    EXPECT_EQ(calc.getStatus(), DornethMrfDataCalculator::NotEnoughMemory);
    // An output volume holds 96 x 72 x 6 floats, 165888 bytes, however the image is cut. Smaller
    // regions would not make it fit, so this failure must not lower the factor for later views on
    // the device.
    EXPECT_EQ(getRegionFactor(device), before);
    EXPECT_EQ(usableHostMemoryFraction, 0.0f) << "the thread's limit is restored";
}

TEST_F(MrfDataFixture, RegionsBelowTheMinimumFailAndResetTheFactor)
{
    const int device = -42;
    // The factor scales the memory budget: even of a terabyte, 1e-12 leaves about one byte, while
    // a pixel takes 2880. After the failure the factor must be back at 10, or the next view on
    // this device would fail in the same way.
    setRegionFactor(device, 1e-12f);
    DornethMrfDataCalculator calc;
    run(calc, device);
    EXPECT_EQ(calc.getStatus(), DornethMrfDataCalculator::RegionTooSmall);
    EXPECT_EQ(getRegionFactor(device), 10.0f);
}

TEST_F(MrfDataFixture, AbortSkipsTheRemainingRegionsAndStillCountsAsComputed)
{
    const int device = -43;
    useRegionsOfTen(device);
    RecordingProgress progress;
    progress.abortOnRegion = true;
    progress.abortFlag = &abortFlag;
    DornethMrfDataCalculator calc;
    calc.setProgressBar(&progress);
    run(calc, device);
    EXPECT_EQ(calc.getStatus(), DornethMrfDataCalculator::Computed);
    EXPECT_EQ(calc.getRegionSide(), 10);
    EXPECT_EQ(calc.getRegionsAcross(), 10);
    EXPECT_EQ(calc.getRegionsDown(), 8);
    // The flag goes up during the first region's own step text. That region is still finished, and
    // the other 79 of the 10 x 8 grid must not announce themselves.
    EXPECT_EQ(std::count(progress.updates.begin(), progress.updates.end(), "Calculating regions"), 1);
    // Only the first region has candidates.
    EXPECT_GT(calc.getScoreVolume()(6, 6, 0, 0), 0.0f);
    // Pixel (50, 50) lies in column 5 and row 5 of the grid, a skipped region, where the volume
    // must read zero.
    EXPECT_EQ(calc.getScoreVolume()(50, 50, 0, 0), 0.0f);

    // Already aborted before the regions: status 1.
    DornethMrfDataCalculator early;
    // The flag is still raised from the run above, and nothing clears it in between; this run
    // therefore meets it at its start.
    run(early, device);
    EXPECT_EQ(early.getStatus(), DornethMrfDataCalculator::InvalidInput);
}

TEST_F(MrfDataFixture, RegionsCutAtTheImageEdgesGiveTheCandidatesOfOneRegion)
{
    for (bool steerable : {false, true}) {
        parameters.useSteerableNCC = steerable;
        const int device = -44;
        // Set again in each pass because a run can change the factor of its device, and the second
        // pass needs regions of ten as well.
        useRegionsOfTen(device);
        // The same memory at the first factor: one region of at most 300 x 300.
        DornethMrfDataCalculator whole;
        run(whole, -45);
        ASSERT_EQ(whole.getStatus(), DornethMrfDataCalculator::Computed);
        ASSERT_EQ(whole.getRegionsAcross() * whole.getRegionsDown(), 1);

        DornethMrfDataCalculator cut;
        run(cut, device);
        ASSERT_EQ(cut.getStatus(), DornethMrfDataCalculator::Computed);
        EXPECT_EQ(cut.getRegionSide(), 10);
        EXPECT_EQ(cut.getRegionsAcross(), 10);
        EXPECT_EQ(cut.getRegionsDown(), 8);

        const MobImage<float> a = whole.getScoreVolume(), b = cut.getScoreVolume();
        const MobImage<float> da = whole.getDepthVolume(), db = cut.getDepthVolume();
        // Equal lengths come first, as memcmp reads the length of one volume from both. The
        // comparison is exact on purpose: a window at a region's side reaches three pixels into
        // the next region, and the last row of regions is only 2 pixels high, so a window clipped
        // at a region's edge would show up here.
        ASSERT_EQ(a.byteLength(), b.byteLength());
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.byteLength()))) << steerable;
        EXPECT_EQ(0, std::memcmp(da.data(), db.data(), static_cast<std::size_t>(da.byteLength()))) << steerable;
    }
}

TEST_F(MrfDataFixture, ViewsSharingThePoolsHistogramGiveTheirOwnCandidates)
{
    // Two views of their own bin counts, one in one region and one in
    // regions of ten, one after the other on one pooled histogram, give the
    // volumes of calculators with histograms of their own.
    const int device = -46;
    useRegionsOfTen(device);
    struct View {
        std::int64_t index;
        std::vector<std::uint64_t> neighbours;
        int device;
    };
    // The order matters: the pool first serves view 0 in one region, then view 2 with another bin
    // count in small regions, then view 0 again in small regions. Values or sizes left over from
    // the view before would change the volumes.
    const View views[] = {{0, {1, 2}, -47}, {2, {1, 0}, device}, {0, {1, 2}, device}};
    const auto compute = [&](DornethMrfDataCalculator& calc, const View& v) {
        calc.compute(sizes, images, v.index, matrices, parameters, v.neighbours, scene.sparsePoints(8),
                     MobImage<float>(), scene.box(0.5), &abortFlag, &pauseFlag, 1, v.device);
        EXPECT_EQ(calc.getStatus(), DornethMrfDataCalculator::Computed);
    };
    // Declared outside the loop so that one pool passes through the three views and outlives the
    // calculators, which are given a pointer to it.
    HistogramPool pool;
    std::vector<float> densities;
    for (const View& v : views) {
        DornethMrfDataCalculator shared, own;
        shared.setHistogramPool(&pool);
        compute(shared, v);
        compute(own, v);
        // Bins per unit of depth times the largest depth range gives the number of bins a pixel
        // needs, before rounding up.
        densities.push_back(shared.getBinDensity() * shared.getLargestRange());
        for (const auto& volumes : {std::make_pair(shared.getScoreVolume(), own.getScoreVolume()),
                                    std::make_pair(shared.getDepthVolume(), own.getDepthVolume())}) {
            ASSERT_EQ(volumes.first.byteLength(), volumes.second.byteLength());
            EXPECT_EQ(0, std::memcmp(volumes.first.data(), volumes.second.data(),
                                     static_cast<std::size_t>(volumes.first.byteLength())))
                << v.index;
        }
    }
    // Guards the test itself: if views 0 and 2 needed the same number of bins, the pooled
    // histogram would never be reused at another size.
    EXPECT_NE(std::ceil(densities[0]), std::ceil(densities[1]));
}

TEST_F(MrfDataFixture, SeveralDevicesReportNoStepProgress)
{
    RecordingProgress progress;
    DornethMrfDataCalculator calc;
    calc.setProgressBar(&progress);
    // Only the device count differs from a plain run. With two devices a reset may still arrive,
    // but with zero ticks, and no step text may follow.
    run(calc, -1, 2);
    EXPECT_EQ(calc.getStatus(), DornethMrfDataCalculator::Computed);
    for (const auto& r : progress.resets)
        EXPECT_EQ(r.first, 0u) << r.second;
    EXPECT_TRUE(progress.updates.empty());
}

TEST_F(MrfDataFixture, EmulatedDeviceGivesTheCpuCandidates)
{
    for (bool steerable : {false, true}) {
        parameters.useSteerableNCC = steerable;
        parameters.minWindowVariance = 0.0005f;
        DornethMrfDataCalculator cpu;
        run(cpu, -1);
        ASSERT_EQ(cpu.getStatus(), DornethMrfDataCalculator::Computed);

        Platform::Device::EmulatedConfig config;
        Platform::Device::useEmulatedBackend(config);
        DornethMrfDataCalculator gpu;
        run(gpu, 0);
        // The backend is global, so it is switched off before the next ASSERT: a failing ASSERT
        // leaves the test at once and would pass the emulated device on to later tests.
        Platform::Device::useNoneBackend();
        ASSERT_EQ(gpu.getStatus(), DornethMrfDataCalculator::Computed);

        const MobImage<float> a = cpu.getScoreVolume(), b = gpu.getScoreVolume();
        const MobImage<float> da = cpu.getDepthVolume(), db = gpu.getDepthVolume();
        ASSERT_EQ(a.elementCount(), b.elementCount());
        // Counts over all 96 x 72 x 6 = 41472 elements and checks once, so a mismatch reports one
        // number instead of thousands of failures. An element counts once even if both its score
        // and its depth differ.
        std::uint64_t differ = 0;
        for (std::uint64_t i = 0; i < a.elementCount(); ++i)
            if (std::abs(a.data()[i] - b.data()[i]) > 1e-4f || std::abs(da.data()[i] - db.data()[i]) > 1e-4f)
                ++differ;
        // The texture reads round the window positions differently in the
        // last bit: equal within 1e-4 everywhere.
        EXPECT_EQ(differ, 0u) << "steerable " << steerable;
    }
}

TEST_F(MrfDataFixture, DeviceFailureInARegionRebuildsTheViewWithHalfTheFactor)
{
    const int device = 0;
    // Fixes the budget for both runs, so that a change in the region side can only come from the
    // factor.
    MemoryFigures memory(1u << 30, 1u << 30);
    Platform::Device::EmulatedConfig config;
    auto& backend = Platform::Device::useEmulatedBackend(config);
    // A clean run leaves the factor that caps the regions at 300 x 300.
    DornethMrfDataCalculator clean;
    run(clean, device);
    ASSERT_EQ(clean.getStatus(), DornethMrfDataCalculator::Computed);
    const float capped = getRegionFactor(device);

    // Injected after the clean run, so that only the second calculator meets the failing kernel.
    // It must recover by itself and still end as Computed.
    backend.injectKernelFailure("CalculateDataKernel", Platform::Device::ErrorLaunchFailure);
    VeskTest::LogCapture log;
    DornethMrfDataCalculator calc;
    run(calc, device);
    Platform::Device::useNoneBackend();
    EXPECT_EQ(calc.getStatus(), DornethMrfDataCalculator::Computed);
    EXPECT_NE(log.text().find("RebuildRegions"), std::string::npos);
    // The area follows the factor: 300 x 300 = 90000 pixels become 45000, a side of about 212.
    // That still covers the 96 x 72 image, so the repeat is again a single region.
    EXPECT_NEAR(getRegionFactor(device), 0.5f * capped, 1e-3f * capped);
    EXPECT_LT(calc.getRegionSide(), 300);
    const MobImage<float> a = clean.getScoreVolume(), b = calc.getScoreVolume();
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.byteLength())))
        << "the repeated view gives the same candidates";
}

TEST_F(MrfDataFixture, FullImagesAreReducedToTheWorkingSize)
{
    // Working resolution 48: half-size images, the candidates at half size.
    parameters.resolution = 48;
    DornethMrfDataCalculator calc;
    calc.computeFromFullImages(images, 0, matrices, parameters, {1, 2}, scene.sparsePoints(8), MobImage<float>(),
                               scene.box(0.5), &abortFlag, &pauseFlag, 1, -1);
    ASSERT_EQ(calc.getStatus(), DornethMrfDataCalculator::Computed);
    EXPECT_EQ(calc.getScoreVolume().width(), 48u);
    EXPECT_EQ(calc.getScale(), 2.0f);
    // Every candidate depth lies in its pixel's interval (within a bin).
    const MobImage<float> range = calc.getRangeImage();
    const float bin = 1.0f / calc.getBinDensity();
    int scored = 0;
    // At half size the image is 48 x 36, and the loops leave out the same four border pixels as at
    // full size. That is 28 x 40 = 1120 pixels, of which more than 560 must have a scored
    // candidate.
    for (int y = 4; y < 32; ++y)
        for (int x = 4; x < 44; ++x)
            if (calc.getScoreVolume()(x, y, 0, 0) > 0.0f) {
                ++scored;
                EXPECT_GE(calc.getDepthVolume()(x, y, 0, 0), range(x, y, 0, 0) - 1e-4f);
                EXPECT_LE(calc.getDepthVolume()(x, y, 0, 0), range(x, y, 0, 0) + calc.getLargestRange() + bin);
            }
    EXPECT_GT(scored, 28 * 40 / 2);

    VeskTest::LogCapture log;
    // Leaves two matrices for three images. The neighbour list is cut to view 1, whose matrix is
    // still there, so the unequal counts are what must be refused and not an index out of range.
    matrices.pop_back();
    DornethMrfDataCalculator refused;
    refused.computeFromFullImages(images, 0, matrices, parameters, {1}, scene.sparsePoints(8), MobImage<float>(),
                                  scene.box(0.5), &abortFlag, &pauseFlag, 1, -1);
    EXPECT_EQ(refused.getStatus(), DornethMrfDataCalculator::InvalidInput);
    EXPECT_NE(log.text().find("Error: Invalid input."), std::string::npos);
}

TEST_F(MrfDataFixture, ABoxNoRayReachesLeavesOnlyTheUnknownCandidate)
{
    // A box beside the view: every interval is unusable, no neighbour yields
    // samples, and the histogram has no bins.
    Eigen::Matrix<double, 3, 2> box;
    box.col(0) = Eigen::Vector3d(50, 50, 50);
    box.col(1) = Eigen::Vector3d(51, 51, 51);
    DornethMrfDataCalculator calc;
    // Calls compute directly because run would pass the scene's own box and sparse points. The
    // points are a 3 x 0 matrix, so they cannot supply a depth range in place of the box. A view
    // without usable depth is still a valid result, not an error.
    calc.compute(sizes, images, 0, matrices, parameters, {1, 2}, Eigen::MatrixXd(3, 0), MobImage<float>(), box,
                 &abortFlag, &pauseFlag, 1, -1);
    ASSERT_EQ(calc.getStatus(), DornethMrfDataCalculator::Computed);
    EXPECT_EQ(calc.getLargestRange(), 0.0f);
    const MobImage<float> score = calc.getScoreVolume(), depth = calc.getDepthVolume();
    for (int y = 0; y < 72; y += 5)
        for (int x = 0; x < 96; x += 5) {
            EXPECT_EQ(score(x, y, 0, 5), 0.7f);
            for (unsigned int c = 0; c < 5; ++c) {
                ASSERT_EQ(score(x, y, 0, c), 0.0f);
                ASSERT_EQ(depth(x, y, 0, c), 0.0f);
            }
        }
}
