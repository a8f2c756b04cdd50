#include "VeskCore/Utils/Superpixels.h"

#include <CImg.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using cimg_library::CImg;
using VeskCore::ImageUtils::computeSuperpixels;

namespace {
// Planar image of the given channels filled by f(x, y, k).
template <class F>
std::vector<float> makeImage(int w, int h, int n, F f)
{
    std::vector<float> img(static_cast<std::size_t>(w * h * n));
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img[static_cast<std::size_t>(x + y * w + k * w * h)] = f(x, y, k);
    return img;
}
} // namespace

TEST(Superpixels, ConstantImageGivesGridRegions)
{
    // Seeds move to the top-left of their windows, (4, 4), (14, 4), ...;
    // ties between two centres go to the first region.
    const auto img = makeImage(20, 20, 3, [](int, int, int) { return 50.0f; });
    CImg<std::uint32_t> labels(20, 20, 1, 1, 99u);
    computeSuperpixels(labels, img.data(), 20, 20, 3, 10, 0.1f, 3);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(labels(x, y), static_cast<std::uint32_t>((x > 9) + 2 * (y > 9))) << x << "," << y;
}

TEST(Superpixels, RegionsFollowColourEdges)
{
    // Two colours split at x = 12, off the grid lines; colour dominates.
    const auto img = makeImage(30, 20, 3, [](int x, int, int k) { return x < 12 ? 10.0f * k : 200.0f; });
    CImg<std::uint32_t> labels(30, 20, 1, 1, 0u);
    computeSuperpixels(labels, img.data(), 30, 20, 3, 10, 0.1f, 3);
    std::map<std::uint32_t, std::set<bool>> sides;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            sides[labels(x, y)].insert(x < 12);
    EXPECT_GE(sides.size(), 4u);
    for (const auto& kv : sides)
        EXPECT_EQ(kv.second.size(), 1u) << "region " << kv.first << " mixes colours";
}

TEST(Superpixels, SmallFragmentsMergeOnlyAboveTheMinimumSize)
{
    // A single bright pixel near the bright right half joins the right
    // region on assignment: a one-pixel fragment inside region 0.
    const auto img = makeImage(20, 10, 1, [](int x, int y, int) { return (x >= 10 || (x == 8 && y == 2)) ? 200.0f : 0.0f; });
    for (unsigned minSize : {0u, 1u, 3u}) {
        CImg<std::uint32_t> labels(20, 10, 1, 1, 0u);
        computeSuperpixels(labels, img.data(), 20, 10, 1, 10, 0.1f, minSize);
        EXPECT_EQ(labels(8, 2), minSize <= 1 ? 1u : 0u) << minSize;
        EXPECT_EQ(labels(0, 0), 0u);
        EXPECT_EQ(labels(15, 5), 1u);
    }
}

TEST(Superpixels, TinyAndInvalidInputs)
{
    // No interior pixels: all edge values 0, one region.
    const auto img = makeImage(2, 2, 3, [](int x, int y, int) { return float(x + 3 * y); });
    CImg<std::uint32_t> labels(2, 2, 1, 1, 7u);
    computeSuperpixels(labels, img.data(), 2, 2, 3, 10, 0.1f, 3);
    for (auto v : labels)
        EXPECT_EQ(v, 0u);
    // Wrong label size is corrected; adaptive mode runs.
    CImg<std::uint32_t> wrong(1, 1, 1, 1, 5u);
    const auto big = makeImage(25, 15, 2, [](int x, int y, int k) { return float((x * 7 + y * 3 + k) % 11); });
    computeSuperpixels(wrong, big.data(), 25, 15, 2, 5, 0.0f, 2);
    EXPECT_EQ(wrong.width(), 25);
    EXPECT_EQ(wrong.height(), 15);
    for (auto v : wrong)
        EXPECT_LT(v, 5u * 3u);
    // Region size 0: reported, all zero.
    CImg<std::uint32_t> zero(25, 15, 1, 1, 3u);
    computeSuperpixels(zero, big.data(), 25, 15, 2, 0, 0.1f, 2);
    for (auto v : zero)
        EXPECT_EQ(v, 0u);
}
