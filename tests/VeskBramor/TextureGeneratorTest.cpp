// Texturing from photographs: a plane photographed by four cameras gets the
// colours of its surface back; the abort flag and missing settings leave an
// empty textured mesh.
#include "PlaneScene.h"
#include "TextureTestSupport.h"

#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/Texture/AccumulationTexture.h"
#include "VeskBramor/Texture/TextureGenerator.h"
#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include <Eigen/LU>

using namespace CloudTest;
using namespace TextureTest;
using VeskBramor::AccumulationTexture;
using VeskBramor::StereoTexturedMesh;
using VeskBramor::TextureTriangle;
using VeskBramor::TextureVertex;

namespace {

// The surface colour of the plane z = 0 at (x, y).
Colour planeColour(double x, double y)
{
    // On the square, red and green stay within 68 to 188 and blue within 60 to 140, so no channel
    // is clipped at 0 or 255. The colours also change slowly, which keeps resampling errors small.
    return {128 + 60 * std::sin(1.5 * x), 128 + 60 * std::cos(1.2 * y), 100 + 20 * (x + y)};
}

// The common starting point of the tests. A test that needs another value must set it after this
// call, which would otherwise overwrite it.
void defaultTextureSettings(VeskCore::SettingsXml& s, const std::string& temp)
{
    s.setValue("Texture", "MaxTextureSize", 8192);
    s.setValue("Texture", "ImageResolutionPercent", 0.5);
    s.setValue("Texture", "Multiband", true);
    s.setValue("Texture", "MaxCamerasPerTriangle", 1);
    s.setValue("Texture", "ColorBalance", true);
    s.setValue("Texture", "MaxCompatibleCamerasPerTriangle", 10);
    s.setValue("Texture", "UnwrappingFactor", 0.666);
    s.setValue("Workspace", "TempPath", temp);
}

// The plane z = 0 (its square [-1, 1]^2) as a grid of n x n quads, seen by
// four cameras whose photographs show planeColour, every vertex visible in
// every camera.
struct TexturedPlane {
    // Declared first and so destroyed last, after the cameras in mesh that were given paths into
    // this folder.
    VeskTest::TempFolder folder{"texture_plane"};
    MeshArrays mesh;

    explicit TexturedPlane(int n = 10)
    {
        const VeskTest::PlaneScene plane =
            VeskTest::PlaneScene::above({{1.5, 0, 3}, {-1.5, 0.3, 3}, {0.2, 1.5, 3.2}, {0, -1.5, 2.8}}, 500, 640, 480);
        for (int k = 0; k < plane.views(); ++k) {
            const std::string path = folder.path("view" + std::to_string(k) + ".ppm");
            // Each pixel is traced back to its point on the plane and painted with the colour
            // there, or black outside the square. Colours near the rim can therefore mix with
            // black when a photograph is resampled. The check is an EXPECT because a fatal ASSERT
            // cannot be used in a constructor.
            EXPECT_TRUE(writePpm(path, 640, 480, [&](int x, int y) {
                const Eigen::Vector3d X = plane.point(k, x, y);
                return plane.onSquare(X) ? planeColour(X.x(), X.y()) : Colour{0, 0, 0};
            }));
            Pointer0<DozuViD::Camera> c = plane.engineCamera(k, path);
            c->setName("view" + std::to_string(k));
            mesh.cameras.push_back(c);
        }
        mesh.vertices = plane.gridVertices(n);
        mesh.triangles = VeskTest::PlaneScene::gridTriangles(n);
        // Visibility is stored in two steps: a vertex holds the index of a group, and the group
        // lists camera indices. Here all vertices share group 0, which names all four cameras.
        mesh.groups.assign(static_cast<std::size_t>(mesh.vertices.cols()), 0);
        mesh.lists = {{0, 1, 2, 3}};
    }
};

} // namespace

TEST(TextureGeneration, PlaneColoursComeBackWithinTwoGreyLevels)
{
    TexturedPlane scene;
    VeskCore::SettingsXml settings;
    defaultTextureSettings(settings, scene.folder.path(""));
    std::atomic<bool> abort{false}, pause{false};
    VeskTest::LogCapture log;
    StereoTexturedMesh mesh(scene.mesh.input(), scene.mesh.cameras, &settings, &abort, &pause, nullptr);
    // The constructor does the texturing and reports failure only by an empty mesh, so the
    // captured log is printed to show the reason.
    ASSERT_GT(mesh.mVertices.cols(), 0) << log.text();
    ASSERT_TRUE(mesh.hasTexture());
    EXPECT_TRUE(log.contains("TextureGenerator - All DONE!"));
    ASSERT_EQ(mesh.mTexCoords.cols(), mesh.mVertices.cols());
    // 10 x 10 quads of two triangles with three indices each: 600 entries.
    EXPECT_EQ(mesh.mTriangles.rows(), 600);

    // Barycentric samples inside every triangle, away from the plane's rim.
    double worst = 0;
    int samples = 0;
    for (Eigen::Index f = 0; f + 2 < mesh.mTriangles.rows(); f += 3) {
        const std::uint32_t k[3] = {mesh.mTriangles(f), mesh.mTriangles(f + 1), mesh.mTriangles(f + 2)};
        for (const Eigen::Vector3d& w : {Eigen::Vector3d(1.0 / 3, 1.0 / 3, 1.0 / 3), Eigen::Vector3d(0.6, 0.2, 0.2),
                                        Eigen::Vector3d(0.2, 0.6, 0.2), Eigen::Vector3d(0.2, 0.2, 0.6)}) {
            Eigen::Vector3d X = Eigen::Vector3d::Zero();
            Eigen::Vector2d uv = Eigen::Vector2d::Zero();
            for (int i = 0; i < 3; ++i) {
                X += w(i) * mesh.mVertices.col(k[i]);
                uv += w(i) * mesh.mTexCoords.col(k[i]).cast<double>();
            }
            // Quads are 0.2 wide, so a sample with weight 0.8 on a rim edge lies 0.2 * 0.2 = 0.04
            // from the rim, at 0.96, and is skipped. The centroids and the remaining samples lie
            // at 0.94 or less and are kept.
            if (std::abs(X.x()) > 0.95 || std::abs(X.y()) > 0.95)
                continue;
            const Colour truth = planeColour(X.x(), X.y());
            const Colour got = atlasColour(mesh, uv.x(), uv.y());
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(got[c] - truth[c]));
            ++samples;
        }
    }
    // 200 triangles give 800 samples, and each of the 40 rim edges costs at most two of them. The
    // bound keeps the colour check from passing on too few samples.
    EXPECT_GT(samples, 600);
    EXPECT_LE(worst, 2.0) << "texture " << mesh.mTextureWidth << " x " << mesh.mTextureHeight;
    // The geometry comes back unchanged and every coordinate is in [0, 1].
    EXPECT_LE(mesh.mTexCoords.maxCoeff(), 1.0f);
    EXPECT_GE(mesh.mTexCoords.minCoeff(), 0.0f);
    EXPECT_LE(std::abs(mesh.mVertices.row(2).maxCoeff()), 0.0);
}

TEST(TextureGeneration, AccumulatedAtlasIsTheSameOnOneAndFourThreads)
{
    // Every triangle of the plane takes all four photographs, so that each
    // texel sums four cameras' colours: on four threads the cameras project
    // side by side, and the sums must still be those of one thread.
    TexturedPlane scene(24);
    // The triangles below keep raw pointers to these vertices, so the vertices are declared first
    // and outlive them. Neighbouring triangles share a vertex and with it its texture coordinates.
    std::vector<std::unique_ptr<TextureVertex>> vertices;
    for (Eigen::Index i = 0; i < scene.mesh.vertices.cols(); ++i) {
        const Eigen::Vector3d p = scene.mesh.vertices.col(i);
        vertices.emplace_back(new TextureVertex(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), p.x(),
                                                p.y(), p.z()));
        // Maps [-1, 1] to [0.05, 0.95] on both axes, which leaves an empty border around the plane
        // in the atlas.
        vertices.back()->setUV(0.05 + 0.45 * (p.x() + 1.0), 0.05 + 0.45 * (p.y() + 1.0));
    }
    std::vector<std::unique_ptr<TextureTriangle>> owned;
    std::vector<TextureTriangle*> triangles;
    const std::vector<std::uint32_t>& t = scene.mesh.triangles;
    for (std::size_t f = 0; f + 2 < t.size(); f += 3) {
        owned.emplace_back(new TextureTriangle(vertices[t[f]].get(), vertices[t[f + 1]].get(),
                                               vertices[t[f + 2]].get(), static_cast<int>(f / 3)));
        // A camera order and scores that differ from triangle to triangle.
        for (std::size_t k = 0; k < scene.mesh.cameras.size(); ++k) {
            // Triangle 0 lists cameras 0, 1, 2, 3 and triangle 1 lists 1, 2, 3, 0, with scores
            // falling from 1.0 to 0.7. Every camera thus comes first for some triangles, and all
            // four have work over the whole plane.
            const std::size_t c = (f / 3 + k) % scene.mesh.cameras.size();
            owned.back()->getCompatibleCameras().emplace_back(scene.mesh.cameras[c].get(),
                                                              1.0f - 0.1f * static_cast<float>(k));
        }
        triangles.push_back(owned.back().get());
    }
    const std::string temp = scene.folder.path("");
    struct Case {
        bool multiband, colourBalance;
    };
    // The thread count is shared beyond this test, so it is saved here and put back at the end.
    const int before = VeskCore::Threads::getNumThreads();
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        auto accumulate = [&](int threads) {
            VeskCore::Threads::setNumThreads(threads);
            AccumulationTexture atlas(triangles, &temp, 512, c.multiband, 4, 4, c.colourBalance);
            atlas.compute(4, nullptr);
            const MobImage<float>& image = atlas.getTexture();
            // The image belongs to the atlas, which dies with this call, so its four channels are
            // copied out.
            return std::vector<float>(image.data(), image.data() + std::size_t(512) * 512 * 4);
        };
        const std::vector<float> one = accumulate(1);
        std::size_t covered = 0;
        // Channels are stored one plane after another, so the fourth starts at 512 * 512 * 3; a
        // positive value there marks a covered texel. The plane fills 0.9 of each side, about
        // 212000 texels, so the bound rules out comparing atlases that are nearly empty.
        for (std::size_t i = std::size_t(512) * 512 * 3; i < one.size(); ++i)
            covered += one[i] > 0.0f;
        EXPECT_GT(covered, std::size_t(150000)) << c.multiband << c.colourBalance;
        // Each run on four threads orders the cameras' projections anew.
        for (int run = 0; run < 3; ++run) {
            const std::vector<float> four = accumulate(4);
            // The comparison is bitwise, with no tolerance. Floating-point addition depends on its
            // order, so adding the cameras' colours in whatever order the threads finish could
            // change the last bits and fail here.
            EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0)
                << "multiband " << c.multiband << ", colour balance " << c.colourBalance << ", run " << run;
        }
    }
    VeskCore::Threads::setNumThreads(before);
}

TEST(TextureGeneration, GivenTextureCoordinatesAreKept)
{
    TexturedPlane scene;
    VeskCore::SettingsXml settings;
    defaultTextureSettings(settings, scene.folder.path(""));
    settings.setValue("Texture", "MaxTextureSize", 256);
    // u across x, v across y as a file has them (v up); one value outside
    // [0, 1] is clamped (0 then reads the first texel's centre). The mesh
    // keeps v counted from the first row.
    Eigen::MatrixXd uv = (scene.mesh.vertices.topRows(2).array() + 1.0) / 2.0;
    uv(0, 0) = -0.5;
    std::atomic<bool> abort{false}, pause{false};
    const StereoTexturedMesh mesh(scene.mesh.input(), scene.mesh.cameras, uv, &settings, &abort, &pause, nullptr);
    // With coordinates given, the vertices stay one to one with the input, so the checks below may
    // use the input's vertex indices.
    ASSERT_EQ(mesh.mVertices.cols(), scene.mesh.vertices.cols());
    EXPECT_EQ(mesh.mTextureWidth, 256u);
    EXPECT_FLOAT_EQ(mesh.mTexCoords(0, 0), 0.5f / 256);
    EXPECT_FLOAT_EQ(mesh.mTexCoords(1, 5), static_cast<float>(1.0 - uv(1, 5)));
    double worst = 0;
    for (double x = -0.8; x <= 0.8; x += 0.1)
        for (double y = -0.8; y <= 0.8; y += 0.1) {
            const Colour truth = planeColour(x, y);
            // The v coordinate is flipped to match the mesh: y = 0.8 has v = 0.9 in the input and
            // is read at 0.1.
            const Colour got = atlasColour(mesh, (x + 1) / 2, 1.0 - (y + 1) / 2);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(got[c] - truth[c]));
        }
    // The square spans all 256 texels, so one texel covers 2 / 256 = 0.0078 units. Red changes by
    // at most 60 * 1.5 = 90 per unit, about 0.7 grey levels per texel, so the bound allows a shift
    // of more than two texels.
    EXPECT_LE(worst, 2.0);
}

TEST(TextureGeneration, AbortAndMissingSettingsLeaveAnEmptyMesh)
{
    TexturedPlane scene(2);
    VeskCore::SettingsXml settings;
    defaultTextureSettings(settings, scene.folder.path(""));
    std::atomic<bool> abort{true}, pause{false};
    StereoTexturedMesh aborted(scene.mesh.input(), scene.mesh.cameras, &settings, &abort, &pause, nullptr);
    EXPECT_EQ(aborted.mVertices.cols(), 0);
    EXPECT_EQ(aborted.mTriangles.rows(), 0);

    VeskTest::LogCapture log;
    // Must be cleared first, or the next mesh would be empty because of the abort and not because
    // of the null settings.
    abort = false;
    StereoTexturedMesh noSettings(scene.mesh.input(), scene.mesh.cameras, nullptr, &abort, &pause, nullptr);
    EXPECT_TRUE(log.contains("parameter 'settings' is null!"));
    EXPECT_EQ(noSettings.mVertices.cols(), 0);

    // A camera the mesh does not know is not used: no photograph, no page.
    StereoTexturedMesh foreign(scene.mesh.input(), {lookAt({0, 0, 3}, {0, 0, 0})}, &settings, &abort, &pause,
                               nullptr);
    EXPECT_EQ(foreign.mVertices.cols(), 0);
}

TEST(TextureGeneration, DenseMeshIsTexturedAndExportedTextured)
{
    TexturedPlane scene(4);
    VeskCore::SettingsXml settings;
    defaultTextureSettings(settings, scene.folder.path(""));
    VeskBramor::StereoMesh::IndexVector triangles(static_cast<Eigen::Index>(scene.mesh.triangles.size()));
    for (std::size_t k = 0; k < scene.mesh.triangles.size(); ++k)
        triangles(static_cast<Eigen::Index>(k)) = scene.mesh.triangles[k];
    VeskBramor::StereoMesh dense(Eigen::MatrixXd(scene.mesh.vertices), triangles, Eigen::MatrixXf(),
                                 VeskBramor::StereoMesh::ByteMatrix());
    // The constructor takes only geometry. Cameras, vertex groups and group lists are added here
    // and must match each other, as groups index the lists and the lists index the cameras.
    dense.cameraList() = scene.mesh.cameras;
    dense.vertexGroups() = scene.mesh.groups;
    dense.visibilityGroups() = scene.mesh.lists;
    // The export calls below take no settings argument, so the mesh has to carry its own to
    // texture itself. The pointer refers to the local object, which must outlive these calls.
    dense.setSettings(&settings);
    std::atomic<bool> abort{false}, pause{false};
    const StereoTexturedMesh textured(dense, scene.mesh.cameras, &settings, &abort, &pause, nullptr);
    EXPECT_GT(textured.mVertices.cols(), 0);
    EXPECT_EQ(textured.mTriangles.rows(), triangles.rows());

    const std::string dir = scene.folder.path("out");
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(dense.exportOBJ(dir, "plane", true, true, scene.mesh.cameras, &abort, &pause, nullptr));
    EXPECT_TRUE(std::filesystem::exists(dir + "/plane.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/plane.mtl"));
    // An abort writes nothing.
    abort = true;
    // The same flag object served the successful export above; only its value has changed, so the
    // failure comes from the abort.
    EXPECT_FALSE(dense.exportPLY(dir, "aborted", true, true, true, true, scene.mesh.cameras, &abort, &pause, nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir + "/aborted.ply"));
}

TEST(TextureGeneration, EngineTexturingStage)
{
    TexturedPlane scene(4);
    VeskCore::SettingsXml settings;
    defaultTextureSettings(settings, scene.folder.path(""));
    // With 0 here the stage leaves the dense mesh at its full vertex count, which is checked after
    // the run.
    settings.setValue("Texture", "MaxNumberOfVertices", 0);
    VeskBramor::StereoMesh::IndexVector triangles(static_cast<Eigen::Index>(scene.mesh.triangles.size()));
    for (std::size_t k = 0; k < scene.mesh.triangles.size(); ++k)
        triangles(static_cast<Eigen::Index>(k)) = scene.mesh.triangles[k];
    Pointer0<VeskBramor::StereoMesh> dense(new VeskBramor::StereoMesh(
        Eigen::MatrixXd(scene.mesh.vertices), triangles, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
    dense->cameraList() = scene.mesh.cameras;
    dense->vertexGroups() = scene.mesh.groups;
    dense->visibilityGroups() = scene.mesh.lists;

    {
        // The capture lives only in this block, so the success message logged here cannot reach
        // the check for its absence in the next one.
        VeskTest::LogCapture log;
        BramorEngine engine(&settings, scene.mesh.cameras, dense, false);
        EXPECT_TRUE(engine.runTexturing(nullptr));
        ASSERT_TRUE(engine.getStereoTexturedMesh());
        EXPECT_GT(engine.getStereoTexturedMesh()->mVertices.cols(), 0);
        EXPECT_TRUE(log.contains("Texture generation completed successfully."));
        // The engine's mesh is textured as it is.
        EXPECT_EQ(dense->vertices().cols(), scene.mesh.vertices.cols());
    }
    {
        VeskTest::LogCapture log;
        BramorEngine engine(&settings, scene.mesh.cameras, dense, false);
        // An abort requested before the stage starts still counts: runTexturing does not clear it,
        // returns false and leaves no textured mesh.
        engine.abort();
        EXPECT_FALSE(engine.runTexturing(nullptr));
        EXPECT_FALSE(engine.getStereoTexturedMesh());
        EXPECT_FALSE(log.contains("Texture generation completed successfully."));
    }
    // A null mesh is accepted by the constructor and makes the stage itself return false.
    BramorEngine none(&settings, scene.mesh.cameras, Pointer0<VeskBramor::StereoMesh>(), false);
    EXPECT_FALSE(none.runTexturing(nullptr));
}
