// The texture generator's building blocks: the bin packer and the layout
// search, the scan conversion, the camera scores of a triangle, the camera
// assignment smoothing, the patch cuts and the page gap filling.
#include "CloudTestSupport.h"

#include "VeskBramor/Texture/AccumulationTexture.h"
#include "VeskBramor/Texture/BinPacker.h"
#include "VeskBramor/Texture/TextureGenerator.h"
#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "VeskBramor/Texture/TriangleRasterizer.h"
#include "VeskBramor/Texture/TriangleVisibilityOptimizer.h"
#include "VeskBramor/Texture/TrianglesFiller.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

#include <memory>
#include <set>

using namespace CloudTest;
using namespace VeskBramor;

namespace {

std::set<std::pair<int, int>> scan(const Eigen::MatrixXd& corners, int w, int h, bool centroid)
{
    std::set<std::pair<int, int>> out;
    rasterizeTriangle(corners, w, h, centroid, [&out](int x, int y) { out.insert({x, y}); });
    return out;
}

// Owns the records of a few texture triangles.
struct TriangleSet {
    std::vector<std::unique_ptr<TextureVertex>> vertices;
    std::vector<std::unique_ptr<TextureTriangle>> triangles;

    TextureTriangle* add(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                         std::array<std::uint32_t, 3> index)
    {
        const Eigen::Vector3d p[3] = {a, b, c};
        TextureVertex* v[3];
        for (int i = 0; i < 3; ++i) {
            vertices.emplace_back(new TextureVertex(index[i], static_cast<std::uint32_t>(vertices.size()), p[i].x(),
                                                    p[i].y(), p[i].z()));
            v[i] = vertices.back().get();
        }
        triangles.emplace_back(new TextureTriangle(v[0], v[1], v[2], static_cast<int>(triangles.size())));
        return triangles.back().get();
    }
    std::vector<TextureTriangle*> pointers() const
    {
        std::vector<TextureTriangle*> out;
        for (const auto& t : triangles)
            out.push_back(t.get());
        return out;
    }
};

} // namespace

TEST(TextureBinPacker, SplitsPlacesAndRotatesAsSpecified)
{
    BinPacker packer;
    std::vector<std::vector<int>> packs;
    EXPECT_TRUE(packer.Pack({}, packs, 100, true));
    EXPECT_TRUE(packs.empty());

    // 60 x 40 in 100 x 100: the split keeps the full-width band below
    // (100 x 60) as child0, where 40 x 40 goes next; its split keeps the
    // 60 x 60 to its right as child0, where 30 x 30 goes.
    ASSERT_TRUE(packer.Pack({30, 30, 60, 40, 40, 40}, packs, 100, false));
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(packs[0], (std::vector<int>{1, 0, 0, 0, 2, 0, 40, 0, 0, 40, 40, 0}));

    // Too wide for the page, even turned.
    packs.assign(1, {7});
    EXPECT_FALSE(packer.Pack({101, 10}, packs, 100, true));
    EXPECT_EQ(packs, (std::vector<std::vector<int>>{{7}}));

    // 10 x 40 into the free 40 x 10 strip only when turning is allowed.
    ASSERT_TRUE(packer.Pack({40, 30, 10, 40}, packs, 40, false));
    EXPECT_EQ(packs.size(), 2u);
    ASSERT_TRUE(packer.Pack({40, 30, 10, 40}, packs, 40, true));
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(packs[0], (std::vector<int>{0, 0, 0, 0, 1, 0, 30, 1}));
}

TEST(TextureBinPacker, LayoutSearchStopsWithinFiftyPixels)
{
    std::vector<std::vector<int>> pages;
    // 256 fails, 512 and 384 fit, 320 fits, 288 fails: the side is 320.
    EXPECT_EQ(TextureGenerator::findLayoutSide({300, 200}, pages), 320);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(TextureGenerator::findLayoutSide({}, pages), 0);
    EXPECT_TRUE(pages.empty());
}

TEST(TextureRasterizer, RowsCentroidAndClamping)
{
    // Corners on one row: nothing, or only the centroid.
    const Eigen::MatrixXd flat = (Eigen::MatrixXd(2, 3) << 1, 5, 9, 4, 4, 4).finished();
    EXPECT_TRUE(scan(flat, 20, 20, false).empty());
    EXPECT_EQ(scan(flat, 20, 20, true), (std::set<std::pair<int, int>>{{5, 4}}));

    // A right triangle: every visited pixel lies inside its bounding box and
    // the long rows are complete.
    const Eigen::MatrixXd right = (Eigen::MatrixXd(2, 3) << 0, 10, 0, 0, 0, 10).finished();
    const auto pixels = scan(right, 20, 20, false);
    for (int x = 0; x <= 10; ++x)
        EXPECT_TRUE(pixels.count({x, 0}));
    for (const auto& p : pixels)
        EXPECT_LE(p.first + p.second, 11);

    // Corners far outside are clamped: nothing lands outside the grid.
    const Eigen::MatrixXd outside = (Eigen::MatrixXd(2, 3) << -50, 80, 5, -30, 2, 90).finished();
    const auto clamped = scan(outside, 16, 12, true);
    EXPECT_FALSE(clamped.empty());
    for (const auto& p : clamped) {
        EXPECT_TRUE(p.first >= 0 && p.first < 16 && p.second >= 0 && p.second < 12);
    }
}

TEST(TextureTriangleCameras, ScoresMarginsAndFallback)
{
    // A unit triangle facing +z at the origin, cameras above it.
    Pointer0<DozuViD::Camera> front = lookAt({0, 0, 5}, {0, 0, 0});
    Pointer0<DozuViD::Camera> tilted = lookAt({3, 0, 4}, {0, 0, 0});
    Pointer0<DozuViD::Camera> behind = lookAt({0, 0, -5}, {0, 0, 0});
    std::vector<DozuViD::Camera*> cameras = {front.get(), tilted.get(), behind.get()};
    const std::vector<std::int16_t> ids = {0, 1, 2};
    const std::vector<std::int32_t> groupOf = {0, 1, 1};
    TriangleSet set;
    TextureTriangle* t = set.add({-0.2, -0.2, 0}, {0.2, -0.2, 0}, {0, 0.2, 0}, {0, 1, 2});

    // Vertex 0 is seen by all three, vertices 1 and 2 by the front one.
    const std::vector<std::vector<std::uint16_t>> groups = {{0, 1, 2}, {0}};
    t->computeCompatibleCameras(cameras, ids, groupOf, groups, false, 10);
    ASSERT_EQ(t->getCompatibleCameras().size(), 2u);
    EXPECT_EQ(t->getReferenceCamera(), front.get());
    const float frontScore = t->getCompatibleCameras().front().second;
    const float tiltedScore = t->getCompatibleCameras().back().second;
    EXPECT_NEAR(frontScore, 1.0 / 5.0, 1e-4);
    // One corner seen: a third of the full score; cos 0.8 at distance 5.
    EXPECT_NEAR(tiltedScore, 0.8 / 5.0 / 3.0, 2e-3);

    // maxCameras 1 keeps the best only.
    TextureTriangle* u = set.add({-0.2, -0.2, 0}, {0.2, -0.2, 0}, {0, 0.2, 0}, {0, 0, 0});
    u->computeCompatibleCameras(cameras, ids, groupOf, groups, false, 1);
    ASSERT_EQ(u->getCompatibleCameras().size(), 1u);
    EXPECT_EQ(u->getReferenceCamera(), front.get());

    // A camera whose view of the triangle ends within the 5-pixel margin of
    // multiband is not compatible; with the 1-pixel margin it is.
    // The corners project 2 pixels from the border of a 44 x 44 image.
    Pointer0<DozuViD::Camera> edge = lookAt({0, 0, 5}, {0, 0, 0}, 500, 44, 44);
    std::vector<DozuViD::Camera*> one = {edge.get()};
    for (const bool wide : {true, false}) {
        TextureTriangle* w = set.add({-0.2, -0.2, 0}, {0.2, -0.2, 0}, {0, 0.2, 0}, {0, 0, 0});
        w->computeCompatibleCameras(one, {0}, groupOf, {{0}}, wide, 10);
        EXPECT_EQ(w->getCompatibleCameras().size(), wide ? 0u : 1u);
    }

    // Grazing cameras only: exactly one entry, the best of them.
    Pointer0<DozuViD::Camera> graze1 = lookAt({5, 0, 0.1}, {0, 0, 0});
    Pointer0<DozuViD::Camera> graze2 = lookAt({5, 0, 0.2}, {0, 0, 0});
    std::vector<DozuViD::Camera*> grazing = {graze1.get(), graze2.get()};
    TextureTriangle* g = set.add({-0.2, -0.2, 0}, {0.2, -0.2, 0}, {0, 0.2, 0}, {0, 0, 0});
    g->computeCompatibleCameras(grazing, {0, 1}, groupOf, {{0, 1}}, false, 10);
    ASSERT_EQ(g->getCompatibleCameras().size(), 1u);
    EXPECT_EQ(g->getReferenceCamera(), graze2.get());

    // Choosing a camera not in the list changes nothing and is reported.
    VeskTest::LogCapture log;
    t->setReferenceCamera(behind.get(), false);
    EXPECT_TRUE(log.contains("Invalid reference camera"));
    EXPECT_EQ(t->getReferenceCamera(), front.get());
    // A candidate must beat the front score after division by the factor.
    t->chooseReferenceCamera({tilted.get()}, false, 1.0f);
    EXPECT_EQ(t->getReferenceCamera(), front.get());
    t->chooseReferenceCamera({tilted.get()}, false, tiltedScore / frontScore * 0.9f);
    EXPECT_EQ(t->getReferenceCamera(), tilted.get());
}

TEST(TextureCameraAssignment, NeighboursPullATriangleToTheirCamera)
{
    Pointer0<DozuViD::Camera> a = lookAt({0, 0, 5}, {0, 0, 0});
    Pointer0<DozuViD::Camera> b = lookAt({0.5, 0, 5}, {0, 0, 0});
    std::vector<DozuViD::Camera*> cameras = {a.get(), b.get()};
    // A fan of four triangles around vertex 0; the middle one prefers b by
    // a little, its neighbours prefer a.
    TriangleSet set;
    const Eigen::Vector3d c(0, 0, 0);
    const Eigen::Vector3d p[5] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        TextureTriangle* t = set.add(c, p[i], p[i + 1], {0, static_cast<std::uint32_t>(1 + i),
                                                         static_cast<std::uint32_t>(i == 3 ? 1 : 2 + i)});
        const bool middle = i == 1;
        t->getCompatibleCameras() = {{middle ? b.get() : a.get(), 1.0f}, {middle ? a.get() : b.get(), 0.9f}};
    }
    std::vector<TextureTriangle*> triangles = set.pointers();
    TriangleVisibilityOptimizer optimizer(triangles, cameras);
    optimizer.optimize(30, 1.0f, 10, 1, false, 1.0f, nullptr);
    for (TextureTriangle* t : triangles)
        EXPECT_EQ(t->getReferenceCamera(), a.get()) << t->getId();

    // Alone, a triangle keeps the first entry of highest score.
    TriangleSet single;
    TextureTriangle* alone = single.add(c, p[0], p[1], {0, 1, 2});
    alone->getCompatibleCameras() = {{b.get(), 1.0f}, {a.get(), 1.0f}};
    std::vector<TextureTriangle*> one = single.pointers();
    TriangleVisibilityOptimizer(one, cameras).optimize(30, 1.0f, 10, 1, false, 1.0f, nullptr);
    EXPECT_EQ(alone->getReferenceCamera(), b.get());
}

TEST(TexturePatches, SplitNeedsMoreThanTwiceTheMarginOfEmptyColumns)
{
    // Two blobs in a 40 x 10 photograph separated by 4 or 5 empty columns.
    for (const int gap : {4, 5}) {
        SCOPED_TRACE(gap);
        Pointer0<DozuViD::Camera> camera = lookAt({0, 0, 5}, {0, 0, 0}, 500, 40, 10);
        TriangleSet set;
        // Triangles far from the camera's view project anywhere; place their
        // image coordinates by hand and mark the mask through fill with a
        // camera whose projection puts them there is awkward, so build the
        // footprint from the texture coordinates instead.
        const int x0 = 5, x1 = x0 + 6 + gap;
        for (int x : {x0, x1}) {
            TextureTriangle* t = set.add({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 2});
            t->getVertex(0)->setUV(x, 3);
            t->getVertex(1)->setUV(x + 5, 3);
            t->getVertex(2)->setUV(x, 7);
        }
        TrianglesFiller filler(camera.get(), set.pointers(), 1.0);
        // Footprints from the uv, as fill would make them from the camera.
        for (const auto& t : set.triangles) {
            Eigen::MatrixXd corners(2, 3);
            for (int i = 0; i < 3; ++i)
                corners.col(i) << t->getUV(i)[0], t->getUV(i)[1];
            ByteMask& mask = const_cast<ByteMask&>(filler.getMask());
            rasterizeTriangle(corners, mask.width, mask.height, true, [&mask](int x, int y) { mask.at(x, y) = 1; });
        }
        std::vector<TrianglesFiller*> patches = filler.shrinkAndSplit();
        EXPECT_EQ(patches.size(), gap == 4 ? 1u : 2u);
        // Offsets plus patch coordinates give back the photograph position.
        for (TrianglesFiller* p : patches) {
            for (TextureTriangle* t : p->getTriangles()) {
                const double u = t->getUV(0)[0] + p->getOffsetX();
                EXPECT_TRUE(u == x0 || u == x1);
                EXPECT_EQ(t->getUV(2)[1] + p->getOffsetY(), 7.0);
            }
            delete p;
        }
    }
}

namespace {

// A generator over an empty mesh, for its page finalising step.
struct FinalisingGenerator {
    VeskCore::SettingsXml settings;
    Eigen::Matrix3Xd vertices = Eigen::Matrix3Xd::Zero(3, 0);
    std::vector<std::int32_t> groups;
    std::vector<std::vector<std::uint16_t>> lists;
    std::atomic<bool> abort{false};
    std::unique_ptr<TextureGenerator> generator;

    FinalisingGenerator()
    {
        TextureMeshInput mesh;
        mesh.vertices = &vertices;
        mesh.vertexGroups = &groups;
        mesh.visibilityGroups = &lists;
        generator.reset(new TextureGenerator(&settings, {}, mesh, Eigen::MatrixXd(), &abort, nullptr, nullptr));
    }
};

} // namespace

TEST(TexturePageFinalising, DilationAndGapFilling)
{
    FinalisingGenerator g;
    AccumulationTexture acc({}, nullptr, 20, false, 1, 1, false);
    MobImage<float>& t = acc.getTexture();
    auto cover = [&t](int x, int y, float grey) {
        for (int c = 0; c < 3; ++c)
            t(x, y, c) = grey;
        t(x, y, 3) = 1.0f;
    };
    // Row 3: covered pixels at 10 (grey 50) and 15 (grey 200), a gap of 4.
    cover(10, 3, 50.4f);
    cover(15, 3, 199.6f);
    // Row 12: covered at 2 and 6 (gap of 3).
    cover(2, 12, 10);
    cover(6, 12, 90);
    std::vector<TextureVertex*> vertices;
    TextureVertex a(0, 0, 0, 0, 0), b(1, 1, 0, 0, 0);
    a.setUV(-0.2, 1.3);
    b.setUV(0.25, 0.25);
    vertices = {&a, &b};
    g.generator->fillTexture(acc, vertices, {}, true);
    const std::vector<TexturePage> pages = g.generator->getPages();
    ASSERT_EQ(pages.size(), 1u);
    const MobImage<unsigned char>& image = pages[0].image;
    ASSERT_EQ(image.depth(), 3u);
    // Rounded values, then the gap split between its nearer ends.
    EXPECT_EQ(image(10, 3, 0), 50);
    EXPECT_EQ(image(15, 3, 0), 200);
    EXPECT_EQ(image(12, 3, 0), 50);
    EXPECT_EQ(image(13, 3, 0), 200);
    // Dilation reaches two pixels around a covered one.
    EXPECT_EQ(image(10, 1, 0), 50);
    EXPECT_EQ(image(4, 12, 0), 10); // middle of an odd gap: the left end
    EXPECT_EQ(image(5, 12, 0), 90);
    // Coordinates are clamped, then v is flipped.
    EXPECT_EQ(a.getUV()[0], 0.0);
    EXPECT_EQ(a.getUV()[1], 0.0);
    EXPECT_EQ(b.getUV()[1], 0.75);
}

TEST(TexturePageFinalising, SingleCoveredPixelSpreadsToAllButTheLastRowAndColumn)
{
    FinalisingGenerator g;
    AccumulationTexture acc({}, nullptr, 12, false, 1, 1, false);
    MobImage<float>& t = acc.getTexture();
    for (int c = 0; c < 3; ++c)
        t(6, 6, c) = 77.0f;
    t(6, 6, 3) = 1.0f;
    std::vector<TextureVertex*> none;
    g.generator->fillTexture(acc, none, {}, true);
    const MobImage<unsigned char> image = g.generator->getPages()[0].image;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool lastLine = (x == 11 || y == 11) && !(std::abs(x - 6) <= 2 && std::abs(y - 6) <= 2);
            if (!lastLine) {
                EXPECT_EQ(image(x, y, 1), 77) << x << "," << y;
            }
        }
}

TEST(TextureGeneratorSettings, ValuesAreClamped)
{
    struct Case {
        int maxSize;
        double resolution;
        int maxCameras, maxCompatible;
        bool multiband;
        double unwrapping;
        int expectSize;
        double expectResolution;
        int expectCameras, expectCompatible;
        bool expectMultiband;
        float expectUnwrapping;
    };
    const Case cases[] = {
        {100000, 0.0, 0, 3, true, 0.0, 65536, 0.01, 1, 3, false, 1e-5f},
        {-5, 5.0, 500, 3, true, 2.0, 65536, 1.0, 100, 100, true, 1.0f},
        {2048, 0.5, 5, 3, true, 0.5, 2048, 0.5, 5, 5, true, 0.5f},
        {0, 0.5, 1, 10, true, 0.666, 0, 0.5, 1, 10, false, 0.666f},
    };
    for (const Case& c : cases) {
        VeskCore::SettingsXml settings;
        settings.setValue("Texture", "MaxTextureSize", c.maxSize);
        settings.setValue("Texture", "ImageResolutionPercent", c.resolution);
        settings.setValue("Texture", "MaxCamerasPerTriangle", c.maxCameras);
        settings.setValue("Texture", "MaxCompatibleCamerasPerTriangle", c.maxCompatible);
        settings.setValue("Texture", "Multiband", c.multiband);
        settings.setValue("Texture", "UnwrappingFactor", c.unwrapping);
        Eigen::Matrix3Xd vertices = Eigen::Matrix3Xd::Zero(3, 3);
        std::vector<std::int32_t> groups;
        std::vector<std::vector<std::uint16_t>> lists;
        TextureMeshInput mesh;
        mesh.vertices = &vertices;
        mesh.vertexGroups = &groups;
        mesh.visibilityGroups = &lists;
        VeskTest::LogCapture log;
        // Coordinates one column short are refused.
        TextureGenerator g(&settings, {}, mesh, Eigen::MatrixXd::Zero(2, 2), nullptr, nullptr, nullptr);
        EXPECT_TRUE(log.contains("Wrong Texture Coords"));
        EXPECT_FALSE(g.hasTextureCoords());
        EXPECT_EQ(g.getTextureSize(), c.expectSize);
        EXPECT_DOUBLE_EQ(g.getImageResolution(), c.expectResolution);
        EXPECT_EQ(g.getMaxCamerasPerTriangle(), c.expectCameras);
        EXPECT_EQ(g.getMaxCompatibleCamerasPerTriangle(), c.expectCompatible);
        EXPECT_EQ(g.getMultiband(), c.expectMultiband);
        EXPECT_FLOAT_EQ(g.getUnwrappingFactor(), c.expectUnwrapping);
    }
}
