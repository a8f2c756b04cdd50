// The object ring's true surfaces textured from 20 of its photographs: the
// other 4 views re-rendered with the textured mesh match their photographs
// (the sample ring's, whose patterns the views resolve), and the colours on
// both sides of the atlas's patch borders agree (the object ring's).
#include "TextureSceneRender.h"
#include "TextureTestSupport.h"

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "VeskBramor/Texture/TriangleRasterizer.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "support/RenderedScene.h"
#include "support/TempFolder.h"

#include <limits>
#include <map>
#include <memory>
#include <numeric>

using namespace TextureTest;
using VeskBramor::StereoTexturedMesh;

namespace {

const std::set<int> kHeldOut = {3, 9, 15, 21};

// The scene's true mesh with its visibility in the photographs not held out,
// textured with full-resolution patches (the held-out views see the object
// at the photographs' own scale).
struct TexturedRing {
    VeskTest::RenderedScene scene;
    MeshArrays mesh;
    std::unique_ptr<StereoTexturedMesh> textured;
};

void textureRing(const std::string& name, TexturedRing& out)
{
    out.scene = VeskTest::loadScene(name);
    PlyFileReader ply;
    ASSERT_TRUE(ply.read(out.scene.meshPath)) << ply.getError();
    MeshArrays& mesh = out.mesh;
    mesh.vertices = ply.getVertices();
    for (Eigen::Index f = 0; f < ply.getFaces().cols(); ++f)
        for (int k = 0; k < 3; ++k)
            mesh.triangles.push_back(static_cast<std::uint32_t>(ply.getFaces()(k, f)));
    // Visibility by depth test in every photograph used for texturing.
    std::vector<int> used;
    for (int c = 0; c < static_cast<int>(out.scene.cameras.size()); ++c)
        if (!kHeldOut.count(c))
            used.push_back(c);
    SceneVisibility visibility = sceneVisibility(out.scene, used, mesh.vertices, mesh.triangles);
    mesh.cameras = visibility.cameras;
    mesh.groups = std::move(visibility.groups);
    mesh.lists = std::move(visibility.lists);

    VeskTest::TempFolder temp("texture_ring");
    VeskCore::SettingsXml settings;
    settings.setValue("Texture", "MaxTextureSize", 8192);
    settings.setValue("Texture", "ImageResolutionPercent", 1.0);
    settings.setValue("Texture", "Multiband", true);
    settings.setValue("Texture", "MaxCamerasPerTriangle", 1);
    settings.setValue("Texture", "ColorBalance", true);
    settings.setValue("Texture", "MaxCompatibleCamerasPerTriangle", 10);
    settings.setValue("Texture", "UnwrappingFactor", 0.666);
    settings.setValue("Workspace", "TempPath", temp.dir().string());
    std::atomic<bool> abort{false}, pause{false};
    out.textured.reset(new StereoTexturedMesh(mesh.input(), mesh.cameras, &settings, &abort, &pause, nullptr));
    ASSERT_GT(out.textured->mVertices.cols(), 0);
    ASSERT_TRUE(out.textured->hasTexture());
}

} // namespace

// The object ring's procedural textures carry detail at the pixel scale that
// every resampling blurs: there a held-out pixel taken straight from the
// nearest-direction photograph on the true surface matches only to 28.0 to
// 29.5 dB. The sample ring has the same layout, cameras and surfaces, with
// patterns that its 640 x 480 views resolve.
TEST(TextureRenderedScene, HeldOutViewsOfTheSampleRing)
{
    TexturedRing ring;
    ASSERT_NO_FATAL_FAILURE(textureRing("sample_ring", ring));
    const VeskTest::RenderedScene& scene = ring.scene;
    const StereoTexturedMesh& textured = *ring.textured;

    // Atlas occupancy: texels inside some triangle's texture footprint.
    {
        const int aw = static_cast<int>(textured.mTextureWidth), ah = static_cast<int>(textured.mTextureHeight);
        std::vector<char> used(std::size_t(aw) * ah, 0);
        for (Eigen::Index f = 0; f + 2 < textured.mTriangles.rows(); f += 3) {
            Eigen::MatrixXd corners(2, 3);
            for (int k = 0; k < 3; ++k)
                corners.col(k) << textured.mTexCoords(0, textured.mTriangles(f + k)) * aw,
                    textured.mTexCoords(1, textured.mTriangles(f + k)) * ah;
            VeskBramor::rasterizeTriangle(corners, aw, ah, true,
                                          [&](int x, int y) { used[std::size_t(y) * aw + x] = 1; });
        }
        const double occupancy = std::accumulate(used.begin(), used.end(), 0.0) / used.size();
        std::cout << "atlas " << aw << " x " << ah << ", occupancy " << occupancy << std::endl;
        RecordProperty("atlas_occupancy", std::to_string(occupancy));
        EXPECT_GT(occupancy, 0.2);
    }

    // Held-out views: the textured mesh rendered, compared on the object.
    for (int view : kHeldOut) {
        SCOPED_TRACE(scene.cameras[view].name);
        const ViewComparison held = compareWithPhoto(scene, view, textured);
        ASSERT_GT(held.pixels, 5000);
        std::cout << scene.cameras[view].name << " PSNR " << held.psnr << " dB over " << held.pixels << " pixels"
                  << std::endl;
        // Measured 29.9 to 30.2 dB. The texture from patches at 75 % of the
        // photographs' resolution, or its coordinates a quarter texel off,
        // scores 28.0 to 28.7 dB; at half resolution, or half a texel off,
        // 24.8 to 27.0.
        EXPECT_GE(held.psnr, 29.3);
    }
}

TEST(TextureRenderedScene, PatchBordersAgreeAfterColourBalance)
{
    TexturedRing ring;
    ASSERT_NO_FATAL_FAILURE(textureRing("object_ring", ring));
    const VeskTest::RenderedScene& scene = ring.scene;
    const MeshArrays& mesh = ring.mesh;
    const StereoTexturedMesh& textured = *ring.textured;

    // Patch borders: an edge of the surface whose two triangles use other
    // texture coordinates for it. Colours on both sides, averaged along each
    // connected border.
    struct Side {
        Eigen::Vector2f uvA, uvB;
        std::uint32_t vertexA, vertexB;
        Eigen::Vector3d normal;
        std::uint32_t patch;
    };
    // Patches: triangles joined through shared output vertices.
    std::vector<std::uint32_t> patchOf(static_cast<std::size_t>(textured.mVertices.cols()));
    std::iota(patchOf.begin(), patchOf.end(), 0u);
    std::function<std::uint32_t(std::uint32_t)> patch = [&](std::uint32_t x) {
        return patchOf[x] == x ? x : patchOf[x] = patch(patchOf[x]);
    };
    for (Eigen::Index f = 0; f + 2 < textured.mTriangles.rows(); f += 3)
        for (int k = 1; k < 3; ++k)
            patchOf[patch(textured.mTriangles(f + k))] = patch(textured.mTriangles(f));
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Side>> edges;
    // Output vertices split per patch; join them by position.
    std::map<std::array<double, 3>, std::uint32_t> byPosition;
    std::vector<std::uint32_t> point(static_cast<std::size_t>(textured.mVertices.cols()));
    for (Eigen::Index v = 0; v < textured.mVertices.cols(); ++v) {
        const std::array<double, 3> key = {textured.mVertices(0, v), textured.mVertices(1, v), textured.mVertices(2, v)};
        point[std::size_t(v)] = byPosition.emplace(key, static_cast<std::uint32_t>(byPosition.size())).first->second;
    }
    for (Eigen::Index f = 0; f + 2 < textured.mTriangles.rows(); f += 3)
        for (int k = 0; k < 3; ++k) {
            std::uint32_t a = textured.mTriangles(f + k), b = textured.mTriangles(f + (k + 1) % 3);
            std::uint32_t pa = point[a], pb = point[b];
            if (pa > pb) {
                std::swap(pa, pb);
                std::swap(a, b);
            }
            const Eigen::Vector3d p0 = textured.mVertices.col(textured.mTriangles(f));
            const Eigen::Vector3d n = (Eigen::Vector3d(textured.mVertices.col(textured.mTriangles(f + 1))) - p0)
                                          .cross(Eigen::Vector3d(textured.mVertices.col(textured.mTriangles(f + 2))) - p0)
                                          .normalized();
            edges[{pa, pb}].push_back({textured.mTexCoords.col(a), textured.mTexCoords.col(b), a, b, n,
                                       patch(textured.mTriangles(f))});
        }
    std::vector<VeskTest::SceneRender> views;
    for (const VeskTest::SceneCamera& c : scene.cameras)
        views.emplace_back(c, scene.width, scene.height, mesh.vertices, mesh.triangles);
    std::vector<std::uint32_t> parent(byPosition.size());
    std::iota(parent.begin(), parent.end(), 0u);
    std::function<std::uint32_t(std::uint32_t)> find = [&](std::uint32_t x) {
        return parent[x] == x ? x : parent[x] = find(parent[x]);
    };
    std::vector<std::pair<std::uint32_t, double>> seamEdges;
    std::vector<Eigen::Vector3d> seamSteps;
    for (const auto& e : edges) {
        if (e.second.size() != 2)
            continue;
        const Side& s0 = e.second[0];
        const Side& s1 = e.second[1];
        if ((s0.uvA - s1.uvA).norm() < 1e-6f && (s0.uvB - s1.uvB).norm() < 1e-6f)
            continue;
        // At a crease both sides see other faces through the photographs'
        // antialiased edge pixels; a seam is judged where the surface is
        // smooth across it.
        if (s0.normal.dot(s1.normal) < std::cos(10.0 * M_PI / 180.0))
            continue;
        // Only a seam that some photograph shows can be seen (the ground
        // under the plinth is textured too, from no photograph).
        const Eigen::Vector3d middle = 0.5 * (Eigen::Vector3d(textured.mVertices.col(e.second[0].vertexA)) +
                                              Eigen::Vector3d(textured.mVertices.col(e.second[0].vertexB)));
        bool shown = false;
        for (std::size_t c = 0; c < scene.cameras.size() && !shown; ++c)
            shown = (scene.cameras[c].centre() - middle).dot(s0.normal) > 0 &&
                    sees(scene.cameras[c], views[c], middle);
        if (!shown)
            continue;
        double diff = 0;
        Eigen::Vector3d step = Eigen::Vector3d::Zero();
        const double sign = s0.patch < s1.patch ? 1.0 : -1.0;
        for (const double t : {0.25, 0.5, 0.75}) {
            const Eigen::Vector2f u0 = (1 - t) * s0.uvA + t * s0.uvB, u1 = (1 - t) * s1.uvA + t * s1.uvB;
            const Colour c0 = atlasColour(textured, u0.x(), u0.y()), c1 = atlasColour(textured, u1.x(), u1.y());
            diff += (std::abs(c0[0] - c1[0]) + std::abs(c0[1] - c1[1]) + std::abs(c0[2] - c1[2])) / 9.0;
            for (int k = 0; k < 3; ++k)
                step(k) += sign * (c0[k] - c1[k]) / 3.0;
        }
        parent[find(e.first.first)] = find(e.first.second);
        seamEdges.emplace_back(e.first.first, diff);
        seamSteps.push_back(step);
    }
    ASSERT_FALSE(seamEdges.empty());
    std::map<std::uint32_t, std::pair<double, int>> borders;
    std::map<std::uint32_t, Eigen::Vector3d> steps;
    for (std::size_t i = 0; i < seamEdges.size(); ++i) {
        const std::uint32_t root = find(seamEdges[i].first);
        auto& b = borders[root];
        b.first += seamEdges[i].second;
        ++b.second;
        steps.emplace(root, Eigen::Vector3d::Zero()).first->second += seamSteps[i];
    }
    // Two measures per border: the mean absolute difference, which also
    // counts the texture detail that the two photographs resample
    // differently, and the colour step, the mean signed difference (per
    // channel, from the lower patch to the higher), which is what shows as
    // a seam.
    double worst = 0, worstStep = 0;
    int counted = 0;
    for (const auto& b : borders)
        if (b.second.second >= 5) {
            worst = std::max(worst, b.second.first / b.second.second);
            worstStep = std::max(worstStep, (steps[b.first] / b.second.second).cwiseAbs().maxCoeff());
            ++counted;
        }
    std::cout << seamEdges.size() << " seam edges in " << counted << " borders, worst mean difference " << worst
              << ", worst colour step " << worstStep << std::endl;
    RecordProperty("worst_colour_step", std::to_string(worstStep));
    // Measured: difference 19.6, colour step 6.8; without colour balance
    // the step reaches 14.7. At 1536 x 1024 the worst step is 10.5, on a
    // border of 5 edges in a narrow gap that only two photographs see, at
    // 75 and 85 degrees from its normal.
    EXPECT_LE(worst, 21.0);
    EXPECT_LE(worstStep, 8.0);
}
