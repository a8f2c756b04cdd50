// Saves and loads a project holding one large dense cloud (main points with
// visibility plus densification points) through the project file's writer
// and reader, and copies the written file with cp, each timed three times;
// prints the best MB/s of each and the ratios to cp. "--no-checksums" writes
// the file without its checksums block (as saves before it did), so the
// cost of writing and checking the checksums shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "VeskCore/ObjectSystems/InitTerm.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceSerializer.h"

namespace fs = std::filesystem;

namespace {

// A document made of nothing but the clouds in dense. The saver asks for everything through the
// interface, so the other lists answer empty and the file's size comes almost wholly from the
// dense cloud.
struct BenchDocument : WorkspaceDocumentInterface {
    QVector<WorkspaceCameraPtr> getCameras(bool) const override { return {}; }
    QVector<WorkspacePointCloudPtr> pointClouds() const override { return {}; }
    QVector<WorkspaceStereoPointCloudPtr> stereoPointClouds() const override { return dense; }
    QVector<WorkspaceControlPointPtr> controlPoints() const override { return {}; }
    QVector<WorkspaceDistancePtr> distances() const override { return {}; }
    QVector<WorkspaceDrawingElementPtr> drawingElements() const override { return {}; }
    QVector<WorkspaceObject> getAllWorkspaceObjects() const override { return {}; }
    Eigen::Vector3d renderingReferenceTranslation() const override { return Eigen::Vector3d::Zero(); }
    Eigen::Vector4d renderingReferenceRotation() const override { return {0, 0, 0, 1}; }
    double renderingReferenceScale() const override { return 1.0; }
    QString unitOfMeasurement() const override { return {}; }
    QString projectionMethod() const override { return {}; }
    WorkspaceBox workspaceBox() const override
    {
        WorkspaceBox box;
        box.orientation = Eigen::Quaterniond(0, 0, 0, 0);
        return box;
    }
    const ApplicationContext& context() const override { return ApplicationContext::quiet(); }
    QVector<CameraKeyPoint> cameraKeyPoints() const override { return {}; }
    void _setFilePath(const QString&) override {}
    QVector<WorkspaceStereoPointCloudPtr> dense;
};

// Measures with the steady clock, which a change of the system time does not move.
double seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::InitTerm::executeInitializers();
    bool checksums = true;
    // The flag is recognised only as the last argument. Taking it off argc leaves the point count,
    // if given, as argv[1]; with the flag alone, argc drops to 1 and the default of 10 million
    // points holds.
    if (argc > 1 && std::string(argv[argc - 1]) == "--no-checksums") {
        checksums = false;
        --argc;
    }
    const long total = argc > 1 ? std::atol(argv[1]) : 10000000L;
    // One fifth are main points. The rest comes from a subtraction, so the two add up to the total
    // whatever the rounding: 12 points split into 2 and 10.
    const long main = total / 5, densification = total - main;
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("vesk_project_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);

    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->setName("Dense Point Cloud");
    VeskBramor::StereoPointCloud::CameraList cameras;
    // The visibility entries below name cameras by index modulo 20, so this count and that divisor
    // have to change together.
    for (int c = 0; c < 20; ++c)
        cameras.emplace_back(new DozuViD::Camera);
    cloud->cameras() = cameras;
    cloud->positions().resize(3, main);
    cloud->normals().resize(3, main);
    cloud->colors().resize(3, main);
    cloud->visibility().resize(static_cast<std::size_t>(main));
    for (long i = 0; i < main; ++i) {
        // Lays the points on a grid with 0.01 spacing, 1000 to a row and 1000 rows to a layer.
        // Point 1234567 lands at (5.67, 2.34, 0.01).
        cloud->positions().col(i) << (i % 1000) * 0.01, (i / 1000 % 1000) * 0.01, (i / 1000000) * 0.01;
        cloud->normals().col(i) << 0.f, 0.f, 1.f;
        // The cast keeps the low eight bits, so the first channel runs through 0..255 again and
        // again; point 300 gets 44.
        cloud->colors().col(i) << std::uint8_t(i), 100, 200;
        // Two neighbouring cameras see each main point; the modulo wraps the last one round, so
        // point 19 is seen by cameras 19 and 0.
        for (int k = 0; k < 2; ++k)
            cloud->visibility()[static_cast<std::size_t>(i)].push_back({std::uint16_t((i + k) % 20), 200});
    }
    cloud->densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud->mainFrame());
    cloud->densificationPositions().resize(3, densification);
    cloud->densificationColors().resize(3, densification);
    cloud->densificationParents().resize(static_cast<std::size_t>(densification));
    for (long j = 0; j < densification; ++j) {
        // Each densification point sits 0.003 from its parent along every axis, and the parent
        // index stored below must name that same main point. With the default total there are 2
        // million main points and 8 million others, four to a parent.
        cloud->densificationPositions().setCol(j, cloud->positions().col(j % main).array() + 0.003);
        cloud->densificationColors().col(j) << 1, 2, 3;
        cloud->densificationParents()[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(j % main);
    }
    BenchDocument document;
    document.dense.append(WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(cloud)));

    const std::string path = (folder / "bench.cvn").string();
    // Larger than any real time, so the first run replaces them; from then on the minimum keeps
    // the best of the three.
    double save = 1e30, load = 1e30, copy = 1e30;
    std::ifstream* stream = nullptr;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        WorkspaceAsyncSaver saver(&document, QString::fromStdString(path), false, false);
        saver.setWritesChecksums(checksums);
        if (!saver.save(stream)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        save = std::min(save, seconds(t0));

        t0 = std::chrono::steady_clock::now();
        {
            // The loader lives in a block of its own so that it is destroyed before the time is
            // taken. Tearing it down counts as part of the load, and it is gone before cp starts.
            WorkspaceAsyncLoader loader(QString::fromStdString(path), false);
            std::ifstream* loaded = nullptr;
            if (!loader.load(loaded) || !loader.serializer()) {
                std::fprintf(stderr, "load failed\n");
                return 1;
            }
            delete loaded;
        }
        load = std::min(load, seconds(t0));

        // The sync makes cp's time include bringing the copy to the disk, not just into the page
        // cache. Joined by &&, a failed cp also gives a non-zero status.
        const std::string command = "cp '" + path + "' '" + path + ".copy' && sync '" + path + ".copy'";
        t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return 1;
        copy = std::min(copy, seconds(t0));
        // Each run then creates the copy afresh instead of overwriting the last one.
        fs::remove(path + ".copy");
    }
    delete stream;
    const double mb = static_cast<double>(fs::file_size(path)) / 1e6;
    std::printf("points %ld (main %ld, densification %ld), file %.1f MB, %s checksums\n", total, main, densification,
                mb, checksums ? "with" : "without");
    std::printf("%-6s %10s %10s %8s\n", "", "MB/s", "seconds", "vs cp");
    // All three rows move the same number of bytes, so the ratio of times is the ratio of speeds.
    // A save of 2 s against a cp of 1 s prints 0.50: below 1 is slower than cp.
    std::printf("%-6s %10.1f %10.3f %8.2f\n", "save", mb / save, save, copy / save);
    std::printf("%-6s %10.1f %10.3f %8.2f\n", "load", mb / load, load, copy / load);
    std::printf("%-6s %10.1f %10.3f %8.2f\n", "cp", mb / copy, copy, 1.0);
    fs::remove_all(folder);
    return 0;
}
