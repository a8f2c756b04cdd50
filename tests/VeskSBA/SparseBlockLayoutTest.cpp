#include "VeskSBA/internal/SparseBlockLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using VeskSBA::SparseBlockLayout;

// Points each seen by three cameras two apart on a ring; camera 0 and point
// 0 held; every camera reaches the same three intrinsic parameters.
struct Ring {
    std::vector<int> cams, pts;
    SparseBlockLayout::Problem problem;
    Ring(int cameras, bool schur)
    {
        for (int p = 0; p < cameras; ++p)
            for (int k = 0; k < 3; ++k) {
                cams.push_back((p + 2 * k) % cameras);
                pts.push_back(p);
            }
        problem.observationDim = 2;
        problem.cameraBlockSize = 6;
        problem.pointBlockSize = 3;
        problem.cameraCount = cameras;
        problem.pointCount = cameras;
        problem.intrinsicCount = 3;
        problem.fixedCameras = 1;
        problem.fixedPoints = 1;
        problem.cameraIndex = &cams;
        problem.pointIndex = &pts;
        problem.intrinsicRanges.assign(static_cast<std::size_t>(cameras), {0, 3});
        problem.schur = schur;
    }
};

TEST(SparseBlockLayout, ReducedSystemIsDenseOnlyWhenSmallOrFull)
{
    struct Case {
        int cameras;
        bool schur;
        bool dense;
    };
    const Case cases[] = {{12, true, true}, {300, true, false}, {12, false, false}};
    for (const Case& c : cases) {
        Ring ring(c.cameras, c.schur);
        SparseBlockLayout layout;
        std::vector<std::pair<int, int>> pairs;
        std::vector<int> pairIndex;
        layout.build(ring.problem, pairs, pairIndex);
        EXPECT_EQ(layout.dense, c.dense) << c.cameras << " cameras, schur " << c.schur;
        // Held cameras and points make no pair; each other observation one.
        for (std::size_t i = 0; i < ring.cams.size(); ++i)
            EXPECT_EQ(pairIndex[i] < 0, ring.cams[i] == 0 || ring.pts[i] == 0);
        // Every point's links follow the elimination order; a link to the
        // intrinsic segment exists for every free point (camera 0 reaches it
        // too).
        for (int p = 0; p < layout.freePoints; ++p) {
            const auto first = layout.linkBlock.begin() + layout.linkStart[static_cast<std::size_t>(p)];
            const auto last = layout.linkBlock.begin() + layout.linkStart[static_cast<std::size_t>(p) + 1];
            EXPECT_TRUE(std::is_sorted(first, last, [&](int a, int b) {
                return layout.blockPos[static_cast<std::size_t>(a)] < layout.blockPos[static_cast<std::size_t>(b)];
            }));
            EXPECT_NE(std::find(first, last, layout.freeCameras), last);
        }
    }
}

TEST(SparseBlockLayout, DenseOrderKeepsTheCamerasSequenceAndItsEnvelope)
{
    // Every camera with intrinsics of its own: each segment follows the last
    // camera that reaches it, the held camera's segment (no free camera
    // reaches it) comes last, and every block the pattern holds lies inside
    // its column's envelope.
    Ring ring(12, true);
    ring.problem.intrinsicCount = 3 * 12;
    for (int c = 0; c < 12; ++c)
        ring.problem.intrinsicRanges[static_cast<std::size_t>(c)] = {3 * c, 3};
    SparseBlockLayout layout;
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> pairIndex;
    layout.build(ring.problem, pairs, pairIndex);
    ASSERT_TRUE(layout.dense);
    ASSERT_EQ(layout.freeCameras, 11);
    ASSERT_EQ(layout.blockCount, 23);
    std::vector<int> expected;
    for (int c = 0; c < 11; ++c) {
        expected.push_back(c);
        expected.push_back(11 + layout.camSeg[static_cast<std::size_t>(c + 1)]);
    }
    expected.push_back(11 + layout.camSeg[0]);
    // The blocks by their elimination position.
    std::vector<int> sorted(static_cast<std::size_t>(layout.blockCount));
    for (int b = 0; b < layout.blockCount; ++b)
        sorted[static_cast<std::size_t>(b)] = b;
    std::sort(sorted.begin(), sorted.end(), [&](int x, int y) {
        return layout.blockPos[static_cast<std::size_t>(x)] < layout.blockPos[static_cast<std::size_t>(y)];
    });
    EXPECT_EQ(sorted, expected);
    ASSERT_EQ(layout.envelopeFirst.size(), static_cast<std::size_t>(layout.sideParams));
    for (int a = 0; a < layout.blockCount; ++a)
        for (int k = layout.sStart[static_cast<std::size_t>(a)]; k < layout.sStart[static_cast<std::size_t>(a) + 1]; ++k)
            for (int i = 0; i < layout.blockSize[static_cast<std::size_t>(a)]; ++i) {
                const int column = layout.blockPos[static_cast<std::size_t>(a)] + i;
                EXPECT_LE(layout.envelopeFirst[static_cast<std::size_t>(column)], layout.sRow[static_cast<std::size_t>(k)]);
                EXPECT_LE(layout.envelopeFirst[static_cast<std::size_t>(column)], column);
            }
}

} // namespace
