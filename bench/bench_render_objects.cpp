// The cloud and mesh render objects under Mesa's llvmpipe (see
// bench/rendering.cmake). One OGRE scene with a hidden window for the run.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include <Ogre.h>

#include "Rendering/OffscreenCapture.h"
#include "Rendering/OgreScene.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Workspace/ApplicationContext.h"

namespace {

struct BenchScene {
    BenchScene() : scene(context)
    {
        const char* display = std::getenv("DISPLAY");
        // An early return leaves ready false, and the benchmarks then skip with a message. The
        // display is tested first, so OGRE is not started without one.
        if (!display || !*display || !scene.initialise())
            return;
        window = scene.createHiddenRenderWindow(320, 240);
        // Resources are looked up from the executable's own folder, through Linux's /proc, so the
        // working directory does not matter.
        scene.loadResources(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
        ready = window != nullptr;
    }
    // Declared before the scene, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    ApplicationContext context;
    OgreScene scene;
    Ogre::RenderWindow* window = nullptr;
    bool ready = false;
};

BenchScene& benchScene()
{
    // Started by the first benchmark that asks and kept until exit, so a failed start is not tried
    // again.
    static BenchScene scene;
    return scene;
}

// R regular and D densification points on a jittered plane far from the
// origin, each densification point lending the normal of regular point 0.
WorkspaceStereoPointCloudPtr benchDenseCloud(Eigen::Index R, Eigen::Index D)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    // Near 4,000,000 neighbouring floats are 0.25 apart, so the 0.01 steps between points would be
    // lost in single precision. The positions therefore stay in double.
    const Eigen::Vector3d offset(5e5, 4e6, 200.0);
    auto fill = [&](Eigen::Matrix3Xd& positions, Eigen::Matrix<std::uint8_t, 3, Eigen::Dynamic>& colours,
                    Eigen::Index n, double z) {
        positions.resize(3, n);
        colours.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            // Rows of 1000 points, 0.01 apart: point 2345 sits at (3.45, 0.02) from the offset,
            // and a million points cover about 10 x 10.
            positions.col(i) = offset + Eigen::Vector3d(double(i % 1000) * 0.01, double(i / 1000) * 0.01, z);
            // Red and green take the index's low and second byte and wrap round: point 300 gets
            // (44, 1, 128).
            colours.col(i) << std::uint8_t(i), std::uint8_t(i / 256), 128;
        }
    };
    fill(cloud->positions(), cloud->colors(), R, 0.0);
    cloud->normals() = Eigen::Matrix3Xf::Zero(3, R);
    cloud->normals().row(2).setOnes();
    Eigen::Matrix3Xd dense;
    fill(dense, cloud->densificationColors(), D, 0.005);
    cloud->setDensificationPositions(dense);
    // Every parent is point 0, so a cloud with densification points needs at least one regular
    // point.
    cloud->densificationParents().assign(std::size_t(D), 0);
    return WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(cloud));
}

void BM_DenseCloudRebuild(benchmark::State& state)
{
    BenchScene& s = benchScene();
    if (!s.ready) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    StereoPointCloudRenderObject cloud(benchDenseCloud(state.range(0), 0), s.scene.renderFrame(), nullptr);
    // The scene is given the object's address, so the object is removed again before it goes out
    // of scope.
    s.scene.addRenderObject(&cloud);
    for (auto _ : state)
        cloud.update(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    s.scene.removeRenderObject(&cloud);
}
BENCHMARK(BM_DenseCloudRebuild)->Arg(1000000)->Unit(benchmark::kMillisecond);

// From a rebuild (every chunk dirty and hidden) to all ten chunks shown,
// one camera-timer call after another.
void BM_DenseCloudAllChunksAfterRest(benchmark::State& state)
{
    BenchScene& s = benchScene();
    if (!s.ready) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    StereoPointCloudRenderObject cloud(benchDenseCloud(1000000, state.range(0)), s.scene.renderFrame(), nullptr);
    s.scene.addRenderObject(&cloud);
    cloud.setVisible(true);
    int calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the chunks back to dirty and hidden for each iteration, with the clock stopped.
        cloud.update(true);
        state.ResumeTiming();
        // Reset for each iteration, so the counter reported at the end is that of the last one.
        calls = 0;
        auto shown = [&] {
            int n = 0;
            for (const Ogre::ManualObject* chunk : cloud.chunks())
                n += chunk->getVisible() ? 1 : 0;
            return n;
        };
        // Ends once every chunk is visible, so the calls to updateDensification have to bring up
        // all of them. The visibility count is part of the measured time.
        while (shown() < int(StereoPointCloudRenderObject::kChunks)) {
            cloud.updateDensification(true, false, 1);
            ++calls;
        }
    }
    state.counters["calls"] = calls;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    s.scene.removeRenderObject(&cloud);
}
BENCHMARK(BM_DenseCloudAllChunksAfterRest)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_MeshRebuild(benchmark::State& state)
{
    BenchScene& s = benchScene();
    if (!s.ready) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    // A grid of side n: 2 (n - 1)^2 triangles.
    const Eigen::Index n = state.range(0);
    // Side 708 gives 501,264 vertices and 2 * 707 * 707 = 999,698 triangles. Vertex (i, j) is
    // column j * n + i.
    Eigen::MatrixXd vertices(3, n * n);
    for (Eigen::Index j = 0; j < n; ++j)
        for (Eigen::Index i = 0; i < n; ++i)
            vertices.col(j * n + i) << 5e5 + double(i) * 0.01, 4e6 + double(j) * 0.01, 0.001 * double((i * j) % 7);
    VeskBramor::StereoMesh::IndexVector triangles(6 * (n - 1) * (n - 1));
    Eigen::Index k = 0;
    for (Eigen::Index j = 0; j + 1 < n; ++j)
        for (Eigen::Index i = 0; i + 1 < n; ++i) {
            // The corners run round the cell, with c opposite a, and the triangles share the
            // diagonal a-c. The first cell at n = 708 gives 0, 1, 709 and 0, 709, 708.
            const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n) + 1,
                                d = a + std::uint32_t(n);
            triangles.segment<6>(k) << a, b, c, a, c, d;
            k += 6;
        }
    // The mesh gets only vertices and indexes; the two matrices after them are empty.
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(vertices, triangles, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
    StereoMeshRenderObject mesh(element, s.scene.renderFrame());
    s.scene.addRenderObject(&mesh);
    for (auto _ : state)
        mesh.update(true);
    state.SetItemsProcessed(state.iterations() * 2 * (n - 1) * (n - 1));
    s.scene.removeRenderObject(&mesh);
}
BENCHMARK(BM_MeshRebuild)->Arg(708)->Unit(benchmark::kMillisecond);

// One 1280 x 800 off-screen frame of a million regular points in view.
void BM_DenseCloudFrame(benchmark::State& state)
{
    BenchScene& s = benchScene();
    if (!s.ready) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    StereoPointCloudRenderObject cloud(benchDenseCloud(state.range(0), 0), s.scene.renderFrame(), nullptr);
    // The same offset the cloud is built with, so its points lie between 0 and 10 from the render
    // origin in x and y.
    s.scene.setRenderOrigin(Eigen::Vector3d(5e5, 4e6, 200.0));
    s.scene.addRenderObject(&cloud);
    // OGRE's getCamera throws when no camera has this name, so the scene must have made it by now.
    Ogre::Camera* camera = s.scene.sceneManager()->getCamera("Camera_Hidden");
    camera->setNearClipDistance(0.1f);
    camera->setFarClipDistance(1000.0f);
    // The middle of the patch at a million points; another count changes the number of rows and
    // would need another centre.
    const Eigen::Vector3d centre(5e5 + 5.0, 4e6 + 5.0, 200.0);
    const Eigen::Vector3d eye = centre + Eigen::Vector3d(0.0, -8.0, 12.0);
    // OGRE cameras look along their negative z axis, so z points from the centre back to the eye.
    // The eye is about 14.4 away, well inside the clip range.
    const Eigen::Vector3d z = (eye - centre).normalized();
    // Crossing with world up keeps the horizon level, and here gives (1, 0, 0). A view straight
    // down would make the product zero and leave no direction.
    const Eigen::Vector3d x = Eigen::Vector3d::UnitZ().cross(z).normalized();
    Eigen::Matrix3d r;
    // The axes fill the columns as x, y = z cross x, and z. This right-handed order makes the
    // matrix a rotation, as the quaternion needs.
    r << x, z.cross(x), z;
    s.scene.followCamera(eye);
    s.scene.placeCamera(camera, eye, Eigen::Quaterniond(r));
    OffscreenCapture capture;
    capture.start(camera, 1280, 800, Ogre::ColourValue::Black);
    for (auto _ : state) {
        // The frame is rendered by hand, so the scene's frame events are sent by hand around it.
        s.scene.fireFrameStarted();
        capture.renderFrame();
        s.scene.fireFrameEnded();
        // The grab is inside the timed loop, so the figure is for a frame and its image together.
        benchmark::DoNotOptimize(capture.grabImage(false).constBits());
    }
    capture.stop();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    s.scene.removeRenderObject(&cloud);
}
BENCHMARK(BM_DenseCloudFrame)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
