// The orthophoto builder: regions, the pixel mapping, the depth pass on small
// meshes, abort, pause and memory failure, and on the rendered aerial grid
// the elevation model against the true mesh and the colour balance; the
// elevation model of the batch runner's project of the grid's photographs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "Platform/SystemInfo.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceSerializer.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/TextureSceneRender.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/JobResult.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "support/MeshHeights.h"
#include "support/RenderedScene.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

using VeskCore::Pointer0;
using Termination = VeskCore::RunSummary::Termination;

namespace {

// A view straight down on the rectangle cx +- hw, cy +- hh: the centres of
// the first and last column lie on its left and right side.
OrthoPhotoOptions topDown(int W, int H, double cx, double cy, double hw, double hh)
{
    // The viewport equals the output, so the view is neither widened nor cut. Centres span the
    // full width in W - 1 steps: 41 pixels over a half width of 2 are 4 / 40 = 0.1 apart.
    OrthoPhotoOptions o;
    o.outputWidth = W;
    o.outputHeight = H;
    o.viewportWidth = W;
    o.viewportHeight = H;
    o.referencePlane = VeskCore::Plane(Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ());
    // Maps the view position (x, y, z) to the world point (hw x + cx, hh y + cy, -z). The minus
    // sign makes higher ground nearer to the viewer, and the last row keeps w at 1, so there is no
    // perspective.
    o.inverseViewProjection << hw, 0, 0, cx, 0, hh, 0, cy, 0, 0, -1, 0, 0, 0, 0, 1;
    // Only the depth pass runs unless a test switches the image on.
    o.composeImage = false;
    return o;
}

// A mesh of horizontal squares (centre x, y, half side, height), each two
// triangles, all vertex normals given.
Pointer0<WorkspaceStereoMesh> squares(const std::vector<Eigen::Vector4d>& list, const Eigen::Vector3f& normal)
{
    // Squares share no vertices: square i owns columns 4i to 4i + 3 and triangle indices 6i to 6i
    // + 5, so overlapping squares at different heights stay separate.
    Eigen::MatrixXd vertices(3, 4 * static_cast<Eigen::Index>(list.size()));
    VeskBramor::StereoMesh::IndexVector triangles(6 * static_cast<Eigen::Index>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Eigen::Vector4d& s = list[i];
        const Eigen::Index v = 4 * static_cast<Eigen::Index>(i);
        vertices.col(v) << s(0) - s(2), s(1) - s(2), s(3);
        vertices.col(v + 1) << s(0) + s(2), s(1) - s(2), s(3);
        vertices.col(v + 2) << s(0) + s(2), s(1) + s(2), s(3);
        vertices.col(v + 3) << s(0) - s(2), s(1) + s(2), s(3);
        const std::uint32_t b = static_cast<std::uint32_t>(v);
        // Both triangles run counterclockwise seen from above, whatever normal is passed. A test
        // that wants a face turned away does so through the vertex normals alone.
        triangles.segment<6>(6 * static_cast<Eigen::Index>(i)) << b, b + 1, b + 2, b, b + 2, b + 3;
    }
    // One column per vertex, all equal.
    const Eigen::MatrixXf normals = normal.replicate(1, vertices.cols());
    Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(vertices, triangles, normals, VeskBramor::StereoMesh::ByteMatrix()));
    return Pointer0<WorkspaceStereoMesh>(new WorkspaceStereoMesh(mesh));
}

// A 100 x 100 pinhole camera (f = 100) looking straight down from (x, y, z).
Pointer0<DozuViD::Camera> nadirCamera(double x, double y, double z, const std::string& image = "none.png")
{
    VeskTest::SceneCamera c;
    // Pixel centres lie at whole numbers from 0 to 99, so 49.5 is the middle of the picture. One
    // pixel covers a hundredth of the distance: 0.09 m on a surface 9 m below.
    c.K << 100, 0, 49.5, 0, 100, 49.5, 0, 0, 1;
    // Turns y and z round, so that the camera's viewing axis points down in the world; two flips
    // keep it a proper rotation.
    c.R << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    // The translation that puts the centre at (x, y, z): for (0, 0, 10) it is (0, 0, 10), so the
    // world's origin has depth 10 in front of the camera.
    c.t = -c.R * Eigen::Vector3d(x, y, z);
    c.imagePath = image;
    return TextureTest::sceneCamera(c, 100, 100);
}

// Records the progress calls; the hooks run on the caller's thread.
class RecordingDisplay : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    // Keeps every total in order, so a test can see both how often the global bar was reset and to
    // what.
    void resetGlobalTicks(unsigned int ticks, const char*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        globalTicks.push_back(ticks);
    }
    void update(const char*) override {}
    void updateGlobal(const char*) override
    {
        // Counted before the hook is called, so the hook gets 1 on the first tick. It may cancel
        // or pause the job from inside this call, which lets a test stop a run at a known point.
        ++globalUpdates;
        if (onUpdateGlobal)
            onUpdateGlobal(globalUpdates);
    }

    std::mutex mutex;
    std::vector<unsigned int> globalTicks;
    // Atomic, because the job may tick on another thread than the one that reads the count.
    std::atomic<int> globalUpdates{0};
    // Has to be set before the job starts: it is read without the lock.
    std::function<void(int)> onUpdateGlobal;
};

// The result only points at the cameras. The handles have to live as long as a builder uses the
// pointers, which is why the tests keep them in named variables.
std::vector<DozuViD::Camera*> raw(const std::vector<Pointer0<DozuViD::Camera>>& cameras)
{
    std::vector<DozuViD::Camera*> out;
    for (const auto& c : cameras)
        out.push_back(c.get());
    return out;
}

// The builder's run as a job of its control.
VeskCore::JobResult<VeskCore::RunSummary> runJobOf(OrthoPhotoBuilder& builder, VeskCore::JobControl& control)
{
    // The builder runs inside the job wrapper, so a test can compare two outcomes: the builder's
    // own summary and the job's result with its error text.
    return VeskCore::runJob("Orthophoto", control, [&builder](VeskCore::JobControl& c) { return builder.run(c); });
}

// For tests that need neither cancelling nor progress. The job's result is dropped, so the caller
// has to ask the builder whether it completed.
void runToEnd(OrthoPhotoBuilder& builder)
{
    RecordingDisplay display;
    VeskCore::JobControl control(display);
    (void)runJobOf(builder, control);
}

} // namespace

TEST(OrthoPhotoRegions, SplitIntoRegionsOfAtMost2048)
{
    struct Case {
        int W, H;
        std::vector<OrthoPhotoBuilder::Region> regions;
    };
    // Regions go row by row with x running first, and the last one of a row or column takes the
    // remainder: 2049 is 2048 + 1, 4097 is 2048 + 2048 + 1. An image without width has no regions
    // at all.
    const std::vector<Case> cases = {
        {2048, 2048, {{0, 0, 2048, 2048}}},
        {2049, 2048, {{0, 0, 2048, 2048}, {2048, 0, 1, 2048}}},
        {4096, 4096, {{0, 0, 2048, 2048}, {2048, 0, 2048, 2048}, {0, 2048, 2048, 2048}, {2048, 2048, 2048, 2048}}},
        {3, 4097, {{0, 0, 3, 2048}, {0, 2048, 3, 2048}, {0, 4096, 3, 1}}},
        {1, 1, {{0, 0, 1, 1}}},
        {0, 5, {}},
    };
    for (const Case& c : cases) {
        const auto got = OrthoPhotoBuilder::splitIntoRegions(c.W, c.H);
        // Stops the test on a different count, as the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(got.size(), c.regions.size()) << c.W << " x " << c.H;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.regions[i].x) << c.W << " x " << c.H << " region " << i;
            EXPECT_EQ(got[i].y, c.regions[i].y) << c.W << " x " << c.H << " region " << i;
            EXPECT_EQ(got[i].width, c.regions[i].width) << c.W << " x " << c.H << " region " << i;
            EXPECT_EQ(got[i].height, c.regions[i].height) << c.W << " x " << c.H << " region " << i;
        }
    }
}

TEST(OrthoPhotoOptions, PixelCentresSpanTheCoveredPartOfTheView)
{
    struct Case {
        int W, H, Q, R;
        Eigen::Vector2d corner; // view position of the last pixel's centre (W - 1, H - 1)
    };
    // The output is fitted into the view by its longer side. 400 x 200 has aspect 2 against the
    // view's 4/3, so y reaches (4/3) / 2 = 2/3; 200 x 300 has aspect 2/3, so x reaches (2/3) /
    // (4/3) = 0.5. The corner's y is negative because rows count downwards.
    const std::vector<Case> cases = {
        {400, 300, 800, 600, {1.0, -1.0}},   // the view's aspect
        {400, 200, 800, 600, {1.0, -2.0 / 3}}, // wider: x spans [-1, 1], y a band
        {200, 300, 800, 600, {0.5, -1.0}},   // taller: y spans [-1, 1]
    };
    for (const Case& c : cases) {
        OrthoPhotoOptions o;
        o.outputWidth = c.W;
        o.outputHeight = c.H;
        o.viewportWidth = c.Q;
        o.viewportHeight = c.R;
        // The first and last centres are opposite each other about the view's middle, so their sum
        // has to vanish.
        const Eigen::Vector2d first = o.viewOfPixel(0, 0), last = o.viewOfPixel(c.W - 1, c.H - 1);
        EXPECT_NEAR((first + last).norm(), 0.0, 1e-12) << c.W << " x " << c.H;
        EXPECT_NEAR((last - c.corner).norm(), 0.0, 1e-12) << c.W << " x " << c.H;
        // The two mappings undo each other between pixel centres too, hence the fractional
        // position.
        const Eigen::Vector2d back = o.pixelOfView(o.viewOfPixel(17.25, 3.5)(0), o.viewOfPixel(17.25, 3.5)(1));
        EXPECT_NEAR((back - Eigen::Vector2d(17.25, 3.5)).norm(), 0.0, 1e-9) << c.W << " x " << c.H;
    }
}

// 41 x 41 pixels, 0.1 m apart, over [-2, 2]^2; a camera 10 m up sees 10 m.
TEST(OrthoPhotoDepth, TheSurfaceNearestTheViewerWins)
{
    const auto camera = nadirCamera(0, 0, 10);
    // The square at height 0.5 comes last in the list and lies under the large one. It would show
    // through if the drawing order decided instead of the depth.
    OrthoPhotoBuilder builder(topDown(41, 41, 0, 0, 2, 2),
                              squares({{0, 0, 2.5, 1}, {0, 0, 1, 2}, {0, 0, 1.5, 0.5}}, Eigen::Vector3f::UnitZ()),
                              raw({camera}), nullptr);
    runToEnd(builder);
    ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
    // Map 0 holds the height, map 3 the negated x coordinate, so the second one checks where a
    // pixel lies independently of how high the surface is.
    const Eigen::MatrixXd z = builder.elevationMap(0), minusX = builder.elevationMap(3);
    ASSERT_EQ(z.rows(), 41);
    ASSERT_EQ(z.cols(), 41);
    for (int r = 0; r < 41; ++r)
        for (int c = 0; c < 41; ++c) {
            // Row 0 is the top of the image, at y = 2; y falls as the row number grows.
            const double x = -2 + 0.1 * c, y = 2 - 0.1 * r;
            // Centres on the edge of the upper square, such as column 10 at x = -1, could go to
            // either surface by rounding and are left out.
            if (std::abs(std::abs(x) - 1) < 0.05 || std::abs(std::abs(y) - 1) < 0.05)
                continue;
            const double expected = std::abs(x) < 1 && std::abs(y) < 1 ? 2.0 : 1.0;
            EXPECT_NEAR(z(r, c), expected, 1e-9) << "pixel " << c << ", " << r;
            EXPECT_NEAR(minusX(r, c), -x, 1e-9) << "pixel " << c << ", " << r;
        }
    // The largest square reaches 2.5 and the image only 2, so not one pixel may be empty.
    EXPECT_EQ(builder.validityMask().minCoeff(), 255);
    EXPECT_EQ(builder.summary().termination, Termination::Success);
}

TEST(OrthoPhotoDepth, PixelsWithoutAViewingCameraOrAFacingSurfaceAreEmpty)
{
    // Faces turned away from the viewer are not drawn.
    const auto centre = nadirCamera(0, 0, 10);
    OrthoPhotoBuilder away(topDown(41, 41, 0, 0, 2, 2), squares({{0, 0, 3, 1}}, -Eigen::Vector3f::UnitZ()),
                           raw({centre}), nullptr);
    runToEnd(away);
    ASSERT_TRUE(away.isCompleted());
    // The run completes all the same: a mesh with nothing to show gives an empty mask, not a
    // failure.
    EXPECT_EQ(away.validityMask().maxCoeff(), 0);

    // A camera over x = 4.5 sees x > 0.135 only: the covered pixels it does
    // not see leave the elevation model.
    const auto east = nadirCamera(4.5, 0, 10);
    // The camera is 9 m above the square, 0.09 m per pixel. Its first column lies at 4.5 - 49.5 *
    // 0.09 = 0.045 and its second at 0.135, so a point has to fall at least one pixel inside the
    // picture to count as seen.
    OrthoPhotoBuilder half(topDown(41, 41, 0, 0, 2, 2), squares({{0, 0, 3, 1}}, Eigen::Vector3f::UnitZ()),
                           raw({east}), nullptr);
    runToEnd(half);
    ASSERT_TRUE(half.isCompleted());
    const OrthoPhotoBuilder::ByteMatrix mask = half.validityMask();
    const Eigen::MatrixXd z = half.elevationMap(0);
    for (int c = 0; c < 41; ++c) {
        const double x = -2 + 0.1 * c;
        // Column 21, at x = 0.1, is the telling one: it is inside the outermost pixel centres but
        // within the margin, so it has to be empty. Column 22, at 0.2, is the first one with a
        // height.
        EXPECT_EQ(mask(20, c), x > 0.135 ? 255 : 0) << "column " << c;
        EXPECT_EQ(z(20, c), x > 0.135 ? 1.0 : 0.0) << "column " << c;
    }

    // No selected camera: nothing is seen.
    OrthoPhotoBuilder none(topDown(41, 41, 0, 0, 2, 2), squares({{0, 0, 3, 1}}, Eigen::Vector3f::UnitZ()),
                           {}, nullptr);
    runToEnd(none);
    ASSERT_TRUE(none.isCompleted());
    EXPECT_EQ(none.validityMask().maxCoeff(), 0);
}

TEST(OrthoPhotoRun, GlobalBarCountsOneTickPerRegionAndPass)
{
    for (const bool compose : {false, true}) {
        const auto camera = nadirCamera(0, 0, 10);
        RecordingDisplay display;
        VeskCore::JobControl control(display);
        // 2049 columns make two regions, the second one pixel wide; three rows keep the run short.
        OrthoPhotoOptions options = topDown(2049, 3, 0, 0, 2, 0.1);
        options.composeImage = compose;
        OrthoPhotoBuilder builder(options, squares({{0, 0, 3, 1}}, Eigen::Vector3f::UnitZ()),
                                  raw({camera}), nullptr);
        const auto result = runJobOf(builder, control);
        ASSERT_TRUE(result.succeeded()) << result.error();
        ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
        // The job hands on the same summary that the builder keeps.
        EXPECT_EQ(result.value->line(), builder.summary().line());
        // Two regions with the depth pass alone make 2 ticks; composing adds a second pass over
        // both and makes 4.
        const unsigned int expected = compose ? 4 : 2;
        // The bar is reset twice in a run, and the total to compare is the second one.
        ASSERT_EQ(display.globalTicks.size(), 2u);
        EXPECT_EQ(display.globalTicks[1], expected) << "compose " << compose;
        EXPECT_EQ(display.globalUpdates.load(), static_cast<int>(expected)) << "compose " << compose;
        // Without composing there is no image, even though the run completed.
        EXPECT_EQ(builder.image().isNull(), !compose);
    }
}

TEST(OrthoPhotoRun, AbortMemoryFailureAndBadOptionsLeaveNoResult)
{
    const auto camera = nadirCamera(0, 0, 10);
    const auto mesh = squares({{0, 0, 3, 1}}, Eigen::Vector3f::UnitZ());
    // What holds after any run that didn't finish: no image, no heights and no mask, not even for
    // regions that were done. isAborted is true for a cancelled run only, not for a failed or
    // refused one.
    auto expectNoResult = [](const OrthoPhotoBuilder& b, Termination how, const std::string& why) {
        EXPECT_FALSE(b.isCompleted()) << why;
        EXPECT_EQ(b.isAborted(), how == Termination::Aborted) << why;
        EXPECT_EQ(b.summary().termination, how) << why << ": " << b.summary().line();
        EXPECT_TRUE(b.image().isNull()) << why;
        EXPECT_EQ(b.elevationMap(0).size(), 0) << why;
        EXPECT_EQ(b.validityMask().size(), 0) << why;
    };

    {   // Cancelled through the job's control after the first region.
        RecordingDisplay display;
        VeskCore::JobControl control(display);
        // Cancels from within the first tick. The run has 2 regions and 2 passes, so 4 ticks were
        // due; the count of 1 below shows that it stopped before the next one was finished.
        display.onUpdateGlobal = [&](int) { control.cancel(); };
        OrthoPhotoOptions options = topDown(4096, 2, 0, 0, 2, 0.1);
        options.composeImage = true;
        OrthoPhotoBuilder builder(options, mesh, raw({camera}), nullptr);
        const auto result = runJobOf(builder, control);
        EXPECT_TRUE(result.cancelled()) << result.summary.line();
        expectNoResult(builder, Termination::Aborted, "abort");
        EXPECT_EQ(display.globalUpdates.load(), 1);
    }
    {   // Cancelled while paused: the wait ends and nothing more is computed.
        RecordingDisplay display;
        VeskCore::JobControl control(display);
        std::atomic<bool> paused{false};
        OrthoPhotoBuilder builder(topDown(4096, 2, 0, 0, 2, 0.1), mesh, raw({camera}), nullptr);
        // The job pauses itself on its first tick. The flag is set after the pause, so once the
        // test sees it, the pause is already in force.
        display.onUpdateGlobal = [&](int) {
            control.setPaused(true);
            paused = true;
        };
        // On a thread of its own, since the job will block in the pause and this thread has to
        // cancel it.
        auto running = std::async(std::launch::async, [&] { return runJobOf(builder, control); });
        ASSERT_TRUE(VeskTest::waitUntil([&] { return paused.load(); }, std::chrono::minutes(2)));
        // The flag alone only says that the pause was asked for. Waiting until the other threads
        // sleep makes sure that the cancel below meets a job that is really waiting.
        ASSERT_TRUE(VeskTest::waitUntil([&] { return VeskTest::otherThreadsSleep(); }, std::chrono::minutes(2)));
        // A wait of zero seconds only asks for the state: timeout means that the job hasn't
        // returned, so it is paused and not finished.
        EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        control.cancel();
        const auto result = running.get();
        EXPECT_TRUE(result.cancelled()) << result.summary.line();
        expectNoResult(builder, Termination::Aborted, "abort while paused");
        // Still the one tick from before the pause: the second region was not completed after the
        // cancel.
        EXPECT_EQ(display.globalUpdates.load(), 1);
    }
    {   // Whole-image buffers larger than the machine's memory: the job fails
        // with the run's reason.
        Platform::setTotalMemoryProvider([] { return std::uint64_t(1) << 20; });
        RecordingDisplay display;
        VeskCore::JobControl control(display);
        // A million pixels: a single 8-byte number for each takes about 8 MB, against the 1 MiB
        // that the provider reports.
        OrthoPhotoBuilder builder(topDown(1000, 1000, 0, 0, 2, 2), mesh, raw({camera}), nullptr);
        const auto result = runJobOf(builder, control);
        // The provider isn't tied to this builder, so it is taken out as soon as the job returns,
        // before the checks and before later runs ask for the memory size.
        Platform::setTotalMemoryProvider(nullptr);
        expectNoResult(builder, Termination::Failed, "memory");
        // Lack of memory is a failure and not a cancellation, though both leave the builder
        // without a result.
        EXPECT_FALSE(result.succeeded());
        EXPECT_FALSE(result.cancelled());
        EXPECT_EQ(result.error(), "Not enough memory for Orthophoto Generation. Try to lower the resolution.");
        EXPECT_EQ(builder.summary().message, result.error());
    }
    // One defect at a time: spoil changes a single field of options that are otherwise valid, so
    // the refusal can only come from that field.
    struct Bad {
        const char* why;
        std::function<void(OrthoPhotoOptions&)> spoil;
    };
    // The last entry clears the only non-zero number in the matrix's first row, since cx is 0
    // here, so the matrix has no inverse.
    const std::vector<Bad> bad = {
        {"no width", [](OrthoPhotoOptions& o) { o.outputWidth = 0; }},
        {"no view", [](OrthoPhotoOptions& o) { o.viewportHeight = 0; }},
        {"no camera per pixel", [](OrthoPhotoOptions& o) { o.maxCamerasPerPixel = 0; }},
        {"101 cameras per pixel", [](OrthoPhotoOptions& o) { o.maxCamerasPerPixel = 101; }},
        {"no plane", [](OrthoPhotoOptions& o) { o.referencePlane = VeskCore::Plane(); }},
        {"singular view", [](OrthoPhotoOptions& o) { o.inverseViewProjection(0, 0) = 0; }},
    };
    for (const Bad& b : bad) {
        OrthoPhotoOptions options = topDown(8, 8, 0, 0, 2, 2);
        b.spoil(options);
        RecordingDisplay display;
        VeskCore::JobControl control(display);
        OrthoPhotoBuilder builder(options, mesh, raw({camera}), nullptr);
        const auto result = runJobOf(builder, control);
        // The two levels name the outcome differently: the builder says InvalidInput, the job
        // around it says Failed.
        expectNoResult(builder, Termination::InvalidInput, b.why);
        // The job fails with the options' own reason.
        EXPECT_EQ(result.summary.termination, Termination::Failed) << b.why;
        EXPECT_EQ(result.error(), options.check()) << b.why;
        EXPECT_FALSE(result.error().empty()) << b.why;
    }
}

namespace {

// The rendered aerial grid: true cameras, the true mesh with its visibility
// in the photographs, and the height of its top surface.
struct AerialGrid {
    // Filled in this order by the constructor: the visibility needs the cameras and the mesh, the
    // heights need the mesh.
    VeskTest::RenderedScene scene;
    Eigen::MatrixXd vertices;
    std::vector<std::uint32_t> triangles;
    TextureTest::SceneVisibility visibility;
    std::unique_ptr<VeskTest::MeshHeights> heights;

    AerialGrid()
    {
        scene = VeskTest::loadScene("aerial_grid");
        // Failures throw, because the fatal assertions of gtest return from the function and can't
        // be used in a constructor.
        PlyFileReader ply;
        if (!ply.read(scene.meshPath))
            throw std::runtime_error(ply.getError());
        vertices = ply.getVertices();
        // One column per face becomes three consecutive entries of the flat index list, the form
        // that the visibility, the heights and mesh() work with.
        for (Eigen::Index f = 0; f < ply.getFaces().cols(); ++f)
            for (int k = 0; k < 3; ++k)
                triangles.push_back(static_cast<std::uint32_t>(ply.getFaces()(k, f)));
        // Every camera of the scene takes part in the visibility, so the list is simply 0, 1, 2
        // and so on.
        std::vector<int> views;
        for (std::size_t i = 0; i < scene.cameras.size(); ++i)
            views.push_back(static_cast<int>(i));
        visibility = TextureTest::sceneVisibility(scene, views, vertices, triangles);
        heights = std::make_unique<VeskTest::MeshHeights>(vertices, triangles);
    }
    // The highest surface over (x, y); NaN outside the mesh.
    double height(double x, double y) const { return (*heights)(x, y); }
    // Makes a new mesh on every call, so builders that run one after the other don't share one.
    Pointer0<WorkspaceStereoMesh> mesh() const
    {
        VeskBramor::StereoMesh::IndexVector t(static_cast<Eigen::Index>(triangles.size()));
        for (std::size_t i = 0; i < triangles.size(); ++i)
            t(static_cast<Eigen::Index>(i)) = triangles[i];
        // No normals are passed here, unlike in squares().
        Pointer0<VeskBramor::StereoMesh> m(
            new VeskBramor::StereoMesh(vertices, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
        // Groups, lists and cameras come from the same visibility result and belong together. A
        // builder has to be given those very cameras for the lists to apply; with others, each
        // pixel is scored against all of them.
        m->vertexGroups() = visibility.groups;
        m->visibilityGroups() = visibility.lists;
        m->cameraList() = visibility.cameras;
        return Pointer0<WorkspaceStereoMesh>(new WorkspaceStereoMesh(m));
    }
};

// Mean of red, green and blue.
double grey(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0; }

} // namespace

// 2049 x 2048 pixels 4 cm apart over 82 x 82 m: two regions, the second one
// pixel wide. Every surface point lies on the mesh under its cell centre, and
// the image runs on across the region border as it does elsewhere.
TEST(OrthoPhotoOnTheAerialGrid, ElevationModelOfTwoRegionsFollowsTheTrueMesh)
{
    const AerialGrid grid;
    const int W = 2049, H = 2048;
    // W centres have W - 1 gaps: 2048 * 0.04 = 81.92 m across, so hw is 40.96. Dividing by W
    // instead would make the spacing differ from the step used below.
    const double step = 0.04, hw = (W - 1) * step / 2, hh = (H - 1) * step / 2;
    OrthoPhotoOptions options = topDown(W, H, 0, 0, hw, hh);
    options.composeImage = true;
    VeskTest::TempFolder temp("ortho_dem");
    VeskCore::SettingsXml settings;
    // The settings lead the builder to this test's own temporary folder, and both have to outlive
    // the run.
    settings.setValue("Workspace", "TempPath", temp.path("") + "/");
    OrthoPhotoBuilder builder(options, grid.mesh(), raw(grid.visibility.cameras), &settings);
    runToEnd(builder);
    ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();

    const Eigen::MatrixXd z = builder.elevationMap(0);
    const OrthoPhotoBuilder::ByteMatrix mask = builder.validityMask();
    long checked = 0, wrong = 0;
    double worst = 0;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            if (mask(r, c) != 255)
                continue;
            // The inverse of the pixel layout: column 0 at -hw, row 0 at the top, +hh. The point
            // that the builder returns has to lie on this vertical line before its height is
            // compared.
            const double x = -hw + c * step, y = hh - r * step;
            Eigen::Vector3d p;
            ASSERT_TRUE(builder.pixelPoint(c, r, p));
            ASSERT_NEAR(p(0), x, 1e-6);
            ASSERT_NEAR(p(1), y, 1e-6);
            const double e = std::abs(z(r, c) - grid.height(x, y));
            ++checked;
            // Written as a negated comparison so that NaN, which the true height is outside the
            // mesh, counts as wrong.
            if (!(e <= 0.01))
                ++wrong;
            // NaN is taken over as the worst error and stays, because no number compares greater
            // than it.
            if (e > worst || !(e == e))
                worst = e;
        }
    // Guards against a run that passes because it left most pixels empty.
    EXPECT_GT(checked, 0.95 * W * H);
    EXPECT_EQ(wrong, 0) << "of " << checked << ", worst " << worst;

    // The region border (columns 2047 | 2048) is no step of its own.
    const QImage image = builder.image();
    ASSERT_EQ(image.width(), W);
    // Mean grey difference between column c and the next one, over the rows where both are opaque.
    // With 95 % of the rows or fewer there is no usable mean, and a huge number stands in for it.
    auto columnStep = [&](int c) {
        double sum = 0;
        int n = 0;
        for (int r = 0; r < H; ++r) {
            const QRgb a = image.pixel(c, r), b = image.pixel(c + 1, r);
            if (qAlpha(a) == 255 && qAlpha(b) == 255) {
                sum += std::abs(grey(a) - grey(b));
                ++n;
            }
        }
        return n > 0.95 * H ? sum / n : 1e9;
    };
    // The reference is the two column pairs just left of the border, which show nearly the same
    // ground. A mean step of 4 there allows 7 at the border; the extra 1 leaves room for rounding
    // where the image is flat.
    const double border = columnStep(2047), inside = (columnStep(2045) + columnStep(2046)) / 2;
    EXPECT_LT(border, 1.5 * inside + 1) << "inside " << inside;
}

// The photographs of the aerial grid, each brightened or darkened by its own
// offset (multiples of 4 grey levels up to 16), against the same photographs
// unchanged. The difference of the two orthophotos is the offset of each
// pixel's camera without colour balance, so it shows the camera borders;
// with colour balance it runs on across them.
TEST(OrthoPhotoOnTheAerialGrid, ColourBalanceLeavesNoStepAcrossCameraBorders)
{
    const AerialGrid grid;
    VeskTest::TempFolder temp("ortho_balance");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", temp.path("") + "/");
    const std::size_t views = grid.scene.cameras.size();
    // The same cameras twice, differing in nothing but the brightness of their photographs.
    std::vector<Pointer0<DozuViD::Camera>> plain, shifted;
    for (std::size_t i = 0; i < views; ++i) {
        const VeskTest::SceneCamera& c = grid.scene.cameras[i];
        // Both within [20, 235] before the offset, so that none saturates.
        MobImage<unsigned char> photo = DozuViD::PhotoFile::decodePlanar(c.imagePath);
        ASSERT_GT(photo.mWidth, 0u) << c.imagePath;
        const std::size_t bytes = static_cast<std::size_t>(photo.mByteLength);
        // Squeezes 0..255 into 20..235: 0 becomes 20, 128 becomes 127, 255 becomes 235. With
        // offsets up to 16 either way the values stay within 4..251, so none is clipped and no red
        // becomes 0, which would count as no sample.
        for (std::size_t k = 0; k < bytes; ++k)
            photo.mData[k] = static_cast<unsigned char>(20 + photo.mData[k] * 215 / 255);
        MobImage<unsigned char> brighter = MobImage<unsigned char>::clone(photo);
        // Camera 0 gets -16, camera 1 gets 12, camera 2 gets 4. As 7 and 9 have no common factor,
        // nine cameras in a row get nine different offsets, so neighbours in the list always
        // differ.
        const int offset = (static_cast<int>(i * 7 % 9) - 4) * 4;
        for (std::size_t k = 0; k < bytes; ++k)
            brighter.mData[k] = static_cast<unsigned char>(brighter.mData[k] + offset);
        // PNG keeps the grey levels exactly, so the two sets differ by the offset and nothing
        // else.
        const std::string a = temp.path("plain_" + std::to_string(i) + ".png"),
                          b = temp.path("shifted_" + std::to_string(i) + ".png");
        ASSERT_TRUE(DozuViD::PhotoFile::savePlanar(photo, a));
        ASSERT_TRUE(DozuViD::PhotoFile::savePlanar(brighter, b));
        VeskTest::SceneCamera ca = c, cb = c;
        ca.imagePath = a;
        cb.imagePath = b;
        ca.name = "plain_" + std::to_string(i) + ".png";
        cb.name = "shifted_" + std::to_string(i) + ".png";
        plain.push_back(TextureTest::sceneCamera(ca, grid.scene.width, grid.scene.height));
        shifted.push_back(TextureTest::sceneCamera(cb, grid.scene.width, grid.scene.height));
    }
    const int W = 500, H = 375;
    // One orthophoto of 80 x 60 m, about 0.16 m per pixel. View and mesh are the same on each
    // call, so two results can be compared pixel by pixel.
    auto orthophoto = [&](const std::vector<Pointer0<DozuViD::Camera>>& cameras, bool balance,
                          OrthoPhotoOptions::Blending blending, int perPixel) {
        OrthoPhotoOptions options = topDown(W, H, 0, 0, 40, 30);
        options.composeImage = true;
        options.useColorBalance = balance;
        options.blending = blending;
        options.maxCamerasPerPixel = perPixel;
        // The mesh's visibility names the scene's cameras: these are others,
        // so every pixel is scored against all of them.
        OrthoPhotoBuilder builder(options, grid.mesh(), raw(cameras), &settings);
        runToEnd(builder);
        EXPECT_TRUE(builder.isCompleted()) << builder.summary().line();
        return builder.image();
    };
    const OrthoPhotoOptions::Blending mean = OrthoPhotoOptions::Blending::Mean;
    // With one camera per pixel the mean is that camera's own colour, so nothing but the balance
    // can hide a border.
    const QImage plainRaw = orthophoto(plain, false, mean, 1), shiftedRaw = orthophoto(shifted, false, mean, 1);
    const QImage plainBalanced = orthophoto(plain, true, mean, 1), shiftedBalanced = orthophoto(shifted, true, mean, 1);
    for (const QImage* image : {&plainRaw, &shiftedRaw, &plainBalanced, &shiftedBalanced})
        ASSERT_EQ(image->size(), QSize(W, H));

    // NaN marks a pixel that is transparent in either image; it carries on through the
    // subtractions below and is sorted out there.
    auto difference = [&](const QImage& a, const QImage& b, int x, int y) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        return qAlpha(p) == 255 && qAlpha(q) == 255 ? grey(p) - grey(q) : std::nan("");
    };
    int borders = 0;
    double rawStep = 0, balancedStep = 0;
    for (int y = 0; y + 1 < H; ++y)
        for (int x = 0; x + 1 < W; ++x)
            for (const auto& next : {std::make_pair(x + 1, y), std::make_pair(x, y + 1)}) {
                const double raw = difference(shiftedRaw, plainRaw, x, y) -
                                   difference(shiftedRaw, plainRaw, next.first, next.second);
                // Within one camera the offset cancels and raw is near 0. Across a border it is
                // the difference of two offsets, a multiple of 4; 3.5 leaves room for rounding.
                // The negated test also drops NaN.
                if (!(std::abs(raw) >= 3.5))
                    continue; // not a camera border (or a pixel without colour)
                const double balanced = difference(shiftedBalanced, plainBalanced, x, y) -
                                        difference(shiftedBalanced, plainBalanced, next.first, next.second);
                ++borders;
                rawStep = std::max(rawStep, std::abs(raw));
                // A pair that has colour without balance but none with it gives NaN. That is kept
                // as the largest step and makes the limit below fail.
                if (std::abs(balanced) > balancedStep || !(balanced == balanced))
                    balancedStep = std::abs(balanced);
            }
    // Enough borders have to be found, or the maximum below would say little.
    ASSERT_GT(borders, 200);
    // Shows that the test has something to balance: cameras with the offsets -16 and 12, for
    // example, meet in a step of 28. The limit of 8 then asks for at least half of the step to go.
    EXPECT_GE(rawStep, 16) << "the offsets show at the camera borders without balance";
    EXPECT_LE(balancedStep, 8) << "over " << borders << " border pixels";

    // Two-band blending of three cameras: the mean of their low bands plus
    // one detail band is the photographs' colour, as a single camera gives.
    const QImage multiband = orthophoto(plain, false, OrthoPhotoOptions::Blending::Multiband, 3);
    double sum = 0;
    long n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = difference(multiband, plainRaw, x, y);
            // False for NaN only, so transparent pixels are left out of the mean.
            if (d == d) {
                sum += std::abs(d);
                ++n;
            }
        }
    ASSERT_GT(n, 0.95 * W * H);
    // A limit on the mean, not on single pixels: three cameras never sample the ground quite
    // alike, so edges may differ more.
    EXPECT_LT(sum / n, 6.0);
}

// A sparse cloud covers the convex hull of its points in the plane; the
// pixels keep their plane points. Fewer than three points cover nothing.
TEST(OrthoPhotoDepth, ASparseCloudCoversItsHullInThePlane)
{
    const auto camera = nadirCamera(0, 0, 10);
    // Wraps the given positions in a cloud; nothing else is set, so the points have no colour or
    // viewing cameras of their own here.
    auto cloud = [](const std::vector<Eigen::Vector3d>& positions) {
        Pointer0<DozuViD::PointCloud> c(new DozuViD::PointCloud);
        for (const Eigen::Vector3d& p : positions) {
            DozuViD::Point* point = new DozuViD::Point;
            point->setPosition(p(0), p(1), p(2));
            c->addPoint(point);
        }
        return Pointer0<WorkspacePointCloud>(new WorkspacePointCloud(c));
    };
    // A triangle (-1.5, -1.5), (1.5, -1.5), (-1.5, 1.5) at several heights.
    OrthoPhotoBuilder builder(topDown(41, 41, 0, 0, 2, 2),
                              cloud({{-1.5, -1.5, 0.3}, {1.5, -1.5, -0.2}, {-1.5, 1.5, 1.0}, {-1, -1, 0.5}}),
                              raw({camera}), nullptr);
    runToEnd(builder);
    ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
    const OrthoPhotoBuilder::ByteMatrix mask = builder.validityMask();
    const Eigen::MatrixXd z = builder.elevationMap(0);
    for (int r = 0; r < 41; ++r)
        for (int c = 0; c < 41; ++c) {
            const double x = -2 + 0.1 * c, y = 2 - 0.1 * r;
            // Positive inside the triangle, negative outside: the smallest of three terms, one per
            // side. At (-1, -1) it is min(0.5, 0.5, 2) = 0.5, so the pixel is covered; the middle
            // pixel (0, 0) lies on the slanted side and is skipped. The fourth point is inside the
            // other three and doesn't change the hull.
            const double inside = std::min({x + 1.5, y + 1.5, -(x + y)});
            if (std::abs(inside) < 0.05)
                continue;
            EXPECT_EQ(mask(r, c), inside > 0 ? 255 : 0) << "pixel " << c << ", " << r;
            // 0 for covered pixels as well: they lie in the reference plane z = 0, whatever the
            // heights of the cloud's points. The mask alone tells them from empty ones.
            EXPECT_EQ(z(r, c), 0.0) << "pixel " << c << ", " << r;
        }

    OrthoPhotoBuilder two(topDown(9, 9, 0, 0, 2, 2), cloud({{-1, -1, 0}, {1, 1, 0}}), raw({camera}), nullptr);
    runToEnd(two);
    ASSERT_TRUE(two.isCompleted()) << two.summary().line();
    // Two points span no area; the run still completes, with nothing covered.
    EXPECT_EQ(two.validityMask().maxCoeff(), 0);
}

// Two cameras straight down over a square 1 m up, 9 m and 19 m above it, with
// photographs of one colour each: the nearer one scores higher.
TEST(OrthoPhotoComposition, ChosenCamerasBlendAndRedZeroIsNoSample)
{
    VeskTest::TempFolder temp("ortho_compose");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", temp.path("") + "/");
    auto photo = [&](const std::string& name, int red) {
        // The channels lie one after the other, 10000 bytes each: red from 0, green from 10000,
        // blue from 20000. As every pixel is alike, the sampled colour doesn't depend on where a
        // ray meets the photograph.
        MobImage<unsigned char> image(100, 100, 3, 1, 0);
        for (int k = 0; k < 100 * 100; ++k) {
            image.mData[k] = static_cast<unsigned char>(red);
            image.mData[100 * 100 + k] = 50;
            image.mData[2 * 100 * 100 + k] = 60;
        }
        EXPECT_TRUE(DozuViD::PhotoFile::savePlanar(image, temp.path(name)));
        return temp.path(name);
    };
    struct Case {
        int nearRed, farRed, perPixel;
        OrthoPhotoOptions::Blending blending;
        int red; // -1: transparent
    };
    const OrthoPhotoOptions::Blending mean = OrthoPhotoOptions::Blending::Mean,
                                      multiband = OrthoPhotoOptions::Blending::Multiband;
    // In the last two cases the near photograph's red is 0. With one camera per pixel the near one
    // is still chosen and the far one doesn't step in, so the pixel stays empty. With two the far
    // one counts alone: 100, not the mean of 50.
    const std::vector<Case> cases = {
        {200, 100, 1, mean, 200},      // the best-scored camera that sees it, alone
        {200, 100, 2, mean, 150},      // the mean of both
        {200, 100, 2, multiband, 150}, // low bands' mean, no detail in a flat photo
        {0, 100, 1, mean, -1},         // its one sample has red 0: no colour
        {0, 100, 2, mean, 100},        // the other camera's sample only
    };
    int index = 0;
    for (const Case& c : cases) {
        // The case number in the file names keeps the photographs of earlier cases from being
        // overwritten in the shared folder.
        const auto nearCamera = nadirCamera(0, 0, 10, photo("near" + std::to_string(index) + ".png", c.nearRed));
        const auto farCamera = nadirCamera(0, 0, 20, photo("far" + std::to_string(index) + ".png", c.farRed));
        // Closest, so best scored, but the pixels are outside its picture.
        const auto blindCamera = nadirCamera(3, 0, 2, photo("blind" + std::to_string(index) + ".png", 10));
        nearCamera->setName("near" + std::to_string(index));
        farCamera->setName("far" + std::to_string(index));
        blindCamera->setName("blind" + std::to_string(index));
        // Raised before the messages are made, so the first case is reported as "case 1" although
        // its files end in 0.
        ++index;
        OrthoPhotoOptions options = topDown(21, 21, 0, 0, 2, 2);
        options.composeImage = true;
        options.maxCamerasPerPixel = c.perPixel;
        options.blending = c.blending;
        // The best usable camera is listed last, so taking cameras in list order would give a
        // different colour.
        OrthoPhotoBuilder builder(options, squares({{0, 0, 3, 1}}, Eigen::Vector3f::UnitZ()),
                                  raw({farCamera, blindCamera, nearCamera}), &settings);
        runToEnd(builder);
        ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
        // The middle of 21 x 21 pixels is (0, 0), straight below both the near and the far camera.
        const QRgb centre = builder.image().pixel(10, 10);
        const std::string what = "case " + std::to_string(index);
        if (c.red < 0) {
            // All four channels are 0, not just the alpha.
            EXPECT_EQ(centre, 0u) << what;
            continue;
        }
        EXPECT_EQ(qAlpha(centre), 255) << what;
        EXPECT_NEAR(qRed(centre), c.red, 1) << what;
        EXPECT_NEAR(qGreen(centre), 50, 1) << what;
        EXPECT_NEAR(qBlue(centre), 60, 1) << what;
    }
}

// The passes split their work over the thread budget; the image and the
// elevation model are those of one thread, pixel for pixel.
TEST(OrthoPhotoOnTheAerialGrid, OneThreadAndFourGiveTheSameResult)
{
    const AerialGrid grid;
    VeskTest::TempFolder temp("ortho_threads");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", temp.path("") + "/");
    // 2100 rows make two regions, of 2048 and 52 rows, so the comparison includes a region border.
    // Balance, multiband blending and three cameras per pixel are all on, to take in as much of
    // the work as possible.
    OrthoPhotoOptions options = topDown(300, 2100, 0, 0, 15, 40);
    options.composeImage = true;
    options.useColorBalance = true;
    options.blending = OrthoPhotoOptions::Blending::Multiband;
    options.maxCamerasPerPixel = 3;
    // The thread count applies to the whole program, so it is remembered here and put back after
    // the two runs.
    const int budget = VeskCore::Threads::workerThreads();
    QImage images[2];
    Eigen::MatrixXd heights[2];
    for (int run = 0; run < 2; ++run) {
        VeskCore::Threads::setNumThreads(run == 0 ? 1 : 4);
        OrthoPhotoBuilder builder(options, grid.mesh(), raw(grid.visibility.cameras), &settings);
        runToEnd(builder);
        ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
        images[run] = builder.image();
        heights[run] = builder.elevationMap(0);
    }
    VeskCore::Threads::setNumThreads(budget);
    // Two null images would compare equal, so there has to be a picture first.
    ASSERT_FALSE(images[0].isNull());
    // Exact equality, without a tolerance: a sum whose order depended on the number of threads
    // could already differ in the last bit.
    EXPECT_TRUE(images[0] == images[1]);
    EXPECT_TRUE(heights[0] == heights[1]);
}

// The project the batch runner makes from the aerial grid's test photos (the
// middle 3 x 3 views, kept by the CTest entry tools.BatchRunsTheAerialGrid, named by
// VESK_AERIAL_BATCH_PROJECT), its mesh moved into the scene's frame by the
// similarity that takes its cameras' centres onto the true ones: over the
// 60 x 40 m of the orthophoto tests, at 0.1 m, the median of the elevation
// model's height errors is at most the photos' ground sample distance.
TEST(OrthoPhotoOnTheAerialGridProject, ElevationModelIsWithinAGroundSampleDistanceOfTheTruth)
{
    const QString project = qEnvironmentVariable("VESK_AERIAL_BATCH_PROJECT");
    if (project.isEmpty())
        GTEST_SKIP() << "VESK_AERIAL_BATCH_PROJECT names no project: run it through ctest, after "
                        "tools.BatchRunsTheAerialGrid";
    InterfaceTest::ensureApplication();
    const AerialGrid grid;
    // load() gets the pointer by reference and may set it; deleting it is harmless if it is still
    // null.
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(project, false);
    ASSERT_TRUE(loader.load(stream)) << project.toStdString();
    delete stream;
    ASSERT_NE(loader.serializer(), nullptr);
    // This reference and the mesh below belong to the loader, which therefore has to stay alive to
    // the end of the test.
    WorkspaceSerializer& root = *loader.serializer();
    ASSERT_FALSE(root.stereoMeshes().isEmpty()) << "the project holds no mesh";
    const VeskBramor::StereoMesh& mesh = *root.stereoMeshes().front()->getStereoMesh();

    std::map<std::string, Eigen::Vector3d> truth;
    double gsd = 0;
    for (const VeskTest::SceneCamera& c : grid.scene.cameras) {
        // The photograph's name is the only link between a project camera and its true one.
        truth[c.name] = c.centre();
        // Straight down over ground about z = 0.
        gsd += c.centre().z() / c.K(0, 0) / static_cast<double>(grid.scene.cameras.size());
    }
    std::vector<Eigen::Vector3d> from, to;
    for (const auto& element : root.cameras()) {
        const auto camera = element->getCamera();
        // Cameras that weren't oriented have no usable centre. The name is looked up with count()
        // first, since operator[] would quietly add a centre for an unknown name.
        if (camera && camera->isOriented() && truth.count(camera->getName())) {
            from.emplace_back(camera->getCenter().head<3>());
            to.push_back(truth[camera->getName()]);
        }
    }
    // A similarity in space needs three points at least, and four fifths of the cameras have to be
    // there: for 9 cameras 9 * 4 / 5 = 7, rounded down.
    ASSERT_GE(from.size(), std::max<std::size_t>(3, root.cameras().size() * 4 / 5))
        << "oriented cameras of " << root.cameras().size();
    Eigen::Matrix3Xd a(3, static_cast<Eigen::Index>(from.size())), b(3, static_cast<Eigen::Index>(from.size()));
    // Column k of both matrices has to be the same camera, as the fit pairs them by position.
    for (std::size_t k = 0; k < from.size(); ++k) {
        a.col(static_cast<Eigen::Index>(k)) = from[k];
        b.col(static_cast<Eigen::Index>(k)) = to[k];
    }
    // The last argument lets the fit scale as well: a reconstruction from photographs alone has
    // its own unit of length, frame and origin. The result is the least-squares fit that takes a
    // onto b.
    const Eigen::Matrix4d T = Eigen::umeyama(a, b, true);
    Eigen::MatrixXd vertices = mesh.vertices();
    // The upper left 3 x 3 block holds rotation and scale together, the last column the shift.
    for (Eigen::Index v = 0; v < vertices.cols(); ++v)
        vertices.col(v) = T.topLeftCorner<3, 3>() * vertices.col(v) + T.block<3, 1>(0, 3);
    // Only the geometry is taken over, without normals or visibility, because the orthophoto below
    // is made with the scene's true cameras and not the project's.
    Pointer0<VeskBramor::StereoMesh> moved(
        new VeskBramor::StereoMesh(vertices, mesh.triangles(), Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));

    const int W = 600, H = 400;
    // 599 gaps of 0.1 m, so the outer pixel centres are 59.9 m apart.
    const double step = 0.1, hw = (W - 1) * step / 2, hh = (H - 1) * step / 2;
    OrthoPhotoBuilder builder(topDown(W, H, 0, 0, hw, hh),
                              Pointer0<WorkspaceStereoMesh>(new WorkspaceStereoMesh(moved)),
                              raw(grid.visibility.cameras), nullptr);
    runToEnd(builder);
    ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
    const Eigen::MatrixXd z = builder.elevationMap(0);
    const OrthoPhotoBuilder::ByteMatrix mask = builder.validityMask();
    std::vector<double> errors;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            if (mask(r, c) == 255)
                errors.push_back(std::abs(z(r, c) - grid.height(-hw + c * step, hh - r * step)));
    // At least nine cells in ten, more than 216000 of 240000, so that holes in the mesh can't
    // improve the median. It also keeps the list from being empty below.
    ASSERT_GT(errors.size(), 0.9 * W * H) << "cells with a height";
    // Puts only the middle element in its place, which is cheaper than sorting. For an even count
    // it is the upper of the two middle ones.
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    const double median = errors[errors.size() / 2];
    std::cout << "elevation model of the batch project: median height error " << median << " m over "
              << errors.size() << " cells; ground sample distance " << gsd << " m" << std::endl;
    // The median is used because a few large errors, as along steep edges, shouldn't decide the
    // outcome.
    EXPECT_LE(median, gsd);
}
