/*
 * Solves the same labelling problems with the host solver and with the device solver on the
 * emulated backend and requires identical labels, then checks the tile and block size rules as
 * plain calculations. Both solvers get the same seeded input and the same sequence of setter calls
 * before optimize.
 */
#include <gtest/gtest.h>

#include <random>

#include "MobCuda/MobDeviceImage.h"
#include "Platform/Device/DeviceRuntime.h"
#include "Platform/Device/EmulatedBackend.h"
#include "UntitledProject/CudaMRFDevice.h"
#include "UntitledProject/MobCudaMRF.h"
#include "UntitledProject/MobMRF.h"

namespace {

struct Emulated {
    Platform::Device::EmulatedBackend& backend = Platform::Device::useEmulatedBackend();
    ~Emulated() { Platform::Device::useNoneBackend(); }
};

// Label 1 is cheapest where x + y < 40 and label L - 2 elsewhere, by 0.5 before noise; with L = 5
// these are labels 1 and 3.
MobImage<float> noisyCost(int w, int h, int L, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.35f);
    MobImage<float> cost(w, h, 1, L, -1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < L; ++k)
                cost(x, y, 0, k) = (k == (x + y < 40 ? 1 : L - 2) ? 0.0f : 0.5f) + noise(rng);
    return cost;
}

MobImage<float> depthGuide(int w, int h, int L, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    MobImage<float> guide(w, h, 1, L, -1.0f);
    // The channels of a pixel lie together, so i % L is the channel. The last one is always 0; of
    // the others about one in twenty is 0, a missing depth.
    for (std::size_t i = 0; i < guide.elementCount(); ++i)
        guide.data()[i] = i % L == static_cast<std::size_t>(L - 1) ? 0.0f : (u(rng) < 0.05f ? 0.0f : u(rng));
    return guide;
}

} // namespace

TEST(MobCudaMRF, EmulatedDeviceGivesTheHostLabels)
{
    Emulated device;
    // 61 and 37 do not divide evenly by the tile counts 2 and 3, so the tiles cannot all be the
    // same size.
    const int w = 61, h = 37, L = 5;
    const MobImage<float> cost = noisyCost(w, h, L, 5);
    struct Case {
        int type, tilesX, tilesY;
    } cases[] = {{2, 1, 1}, {2, 2, 3}, {0, 1, 1}, {1, 2, 2}};
    for (const Case& c : cases) {
        // Type 2 needs one guide channel per label; the other types get three channels.
        MobImage<float> guide = c.type == 2 ? depthGuide(w, h, L, 9) : depthGuide(w, h, 3, 9);
        const float params[2] = {0.15f, 0.3f};
        MobMRF host(w, h, L);
        host.setDataCost(cost);
        host.setIterations(6);
        host.setSmoothFunction(c.type, guide, params, 2);
        host.setGrid(c.tilesX, c.tilesY);
        host.resetLabels();
        host.optimize();

        const MobDeviceImage<float> deviceCost(cost, true), deviceGuide(guide, true);
        MobCudaMRF gpu(w, h, L);
        EXPECT_EQ(gpu.computeEnergy(), 0.0f); // no labels yet
        gpu.setDataCost(deviceCost);
        gpu.setIterations(6);
        gpu.setSmoothFunction(c.type, deviceGuide, params, 2);
        gpu.setGrid(c.tilesX, c.tilesY);
        gpu.resetLabels();
        gpu.optimize();
        // Brings the labels back to host memory, where they can be compared pixel by pixel.
        const MobImage<unsigned char> labels(gpu.getLabels());
        const MobImage<unsigned char> expected = host.getLabels();
        int differ = 0;
        for (int p = 0; p < w * h; ++p)
            differ += labels.data()[p] != expected.data()[p];
        EXPECT_EQ(differ, 0) << "type " << c.type << " tiles " << c.tilesX << "x" << c.tilesY;
        // The energies get a relative tolerance because a float sum depends on the order of its
        // terms.
        EXPECT_NEAR(gpu.computeEnergy(), host.computeEnergy(), 1e-3f * std::abs(host.computeEnergy()));
    }
}

TEST(MobCudaMRF, TilesFollowTheFreeDeviceMemory)
{
    struct Case {
        int w, h, L;
        std::uint64_t freeBytes;
        int tx, ty;
    } cases[] = {
        {2048, 2048, 21, 100u << 20, 4, 4},      // halved down to 512
        {1000, 800, 6, 8ull << 30, 1, 1},        // enough memory: one tile
        {512, 4096, 21, 1u << 20, 1, 1},         // a side of 512 is never split
        {3000, 2000, 21, 100u << 20, 4, 4},      // 750 x 500: a side below 512 stops it
    };
    for (const Case& c : cases) {
        int tx = 0, ty = 0;
        // Both sides are halved together: 3000 x 2000 becomes 1500 x 1000, then 750 x 500. Two
        // halvings make 4 x 4 tiles.
        MobCudaMRF::tilesForMemory(c.w, c.h, c.L, c.freeBytes, tx, ty);
        EXPECT_EQ(tx, c.tx) << c.w << "x" << c.h;
        EXPECT_EQ(ty, c.ty) << c.w << "x" << c.h;
    }
}

// When the thread count is no square, x gets the larger side: 512 gives 32 x 16. A count of 0
// still gives a 1 x 1 block, not an empty one.
TEST(CudaMRFDevice, BlockShapes)
{
    struct Case {
        int threads;
        unsigned x, y;
    } cases[] = {{1024, 32, 32}, {512, 32, 16}, {256, 16, 16}, {1, 1, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        const MobCuda::Dim3 b = CudaMRF::Device::blockFor(c.threads);
        EXPECT_EQ(b.x, c.x) << c.threads;
        EXPECT_EQ(b.y, c.y) << c.threads;
        EXPECT_EQ(b.z, 1u);
    }
}
