// Textures the object ring's true surfaces, subdivided to at least a given
// number of faces (default 1,000,000), from its full-size photographs with
// the default Texture settings, and reports the time and peak memory of the
// texturing and the PSNR of four held-out views re-rendered with the
// textured mesh.
//
//   texture_bench [--faces N] [--size full|test] [--threads N]
#include "TextureSceneRender.h"

#include "DozuViD/PhotoFile.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"

#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

// Every triangle split into four at its edge midpoints.
void subdivide(Eigen::Matrix3Xd& vertices, std::vector<std::uint32_t>& triangles)
{
    // Keyed by the edge's two vertex indices in ascending order, so the two triangles on either
    // side of an edge, which run along it in opposite directions, find the same midpoint and no
    // crack or duplicate vertex appears.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    std::vector<Eigen::Vector3d> added;
    const std::uint32_t n = static_cast<std::uint32_t>(vertices.cols());
    auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        const auto key = std::minmax(a, b);
        auto it = midpoints.find(key);
        if (it != midpoints.end())
            return it->second;
        // New vertices are numbered after the n existing ones while they still wait in added: with
        // n = 4, the third midpoint gets index 6. The vertex matrix itself stays unchanged until
        // the loop below has ended, so midpoint() reads original corners only.
        const std::uint32_t index = n + static_cast<std::uint32_t>(added.size());
        added.push_back(0.5 * (vertices.col(a) + vertices.col(b)));
        midpoints.emplace(key, index);
        return index;
    };
    std::vector<std::uint32_t> out;
    out.reserve(4 * triangles.size());
    for (std::size_t f = 0; f + 2 < triangles.size(); f += 3) {
        const std::uint32_t a = triangles[f], b = triangles[f + 1], c = triangles[f + 2];
        const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // Three corner triangles, then the middle one, each in the winding order of a, b, c, so
        // that face orientation survives the split.
        out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    // conservativeResize keeps the old columns, which the indices in out still refer to; a plain
    // resize would lose them.
    vertices.conservativeResize(3, n + static_cast<Eigen::Index>(added.size()));
    for (std::size_t k = 0; k < added.size(); ++k)
        vertices.col(n + static_cast<Eigen::Index>(k)) = added[k];
    triangles.swap(out);
}

// FNV-1a over bytes, to tell two runs' outputs apart.
std::uint64_t digest(const void* data, std::size_t bytes, std::uint64_t h = 1469598103934665603ull)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Unsigned arithmetic wraps modulo 2^64, which the hash relies on. Passing an earlier result
    // as h continues that hash over a further block.
    for (std::size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Linux gives ru_maxrss in KiB, so 2097152 becomes 2.0 GiB. The value is the high-water mark of
// the whole process and never falls when memory is freed.
double peakRssGiB()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    long faces = 1000000;
    std::string size = "full";
    int threads = 8;
    // Options are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--faces"))
            faces = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--size"))
            size = argv[i + 1];
        else if (!std::strcmp(argv[i], "--threads"))
            threads = std::atoi(argv[i + 1]);
    }
    // Set before the scene is loaded, so the thread count holds for the preparation as well as for
    // the timed texturing.
    omp_set_num_threads(threads);
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring", size);
    PlyFileReader ply;
    if (!ply.read(scene.meshPath)) {
        std::fprintf(stderr, "%s\n", ply.getError().c_str());
        return 1;
    }
    Eigen::Matrix3Xd vertices = ply.getVertices();
    std::vector<std::uint32_t> triangles;
    for (Eigen::Index f = 0; f < ply.getFaces().cols(); ++f)
        for (int k = 0; k < 3; ++k)
            triangles.push_back(static_cast<std::uint32_t>(ply.getFaces()(k, f)));
    // Each pass multiplies the face count by four, so the result can pass the requested number by
    // a wide margin: 300,000 faces become 1,200,000 for a goal of 1,000,000. A mesh that is
    // already large enough stays as it is.
    while (static_cast<long>(triangles.size() / 3) < faces)
        subdivide(vertices, triangles);
    const int W = scene.width, H = scene.height;
    // Indices into scene.cameras. These views are kept out of the texturing input, so the PSNR at
    // the end compares against photographs that gave no colour to the atlas. The scene needs at
    // least 22 cameras for them.
    const std::set<int> heldOut = {3, 9, 15, 21};

    // Visibility from depth buffers of the photographs used.
    std::vector<int> used;
    for (int c = 0; c < static_cast<int>(scene.cameras.size()); ++c)
        if (!heldOut.count(c))
            used.push_back(c);
    TextureTest::SceneVisibility visibility = TextureTest::sceneVisibility(scene, used, vertices, triangles);
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = visibility.cameras;
    const std::vector<std::int32_t> groups = std::move(visibility.groups);
    const std::vector<std::vector<std::uint16_t>> lists = std::move(visibility.lists);
    // Taken after loading, subdivision and visibility, because a peak can't be reset by reading
    // it: only what the later figure shows above this one is due to texturing.
    const double rssBefore = peakRssGiB();

    // The process id keeps runs side by side from sharing this folder, which is deleted with all
    // its contents after texturing.
    const std::filesystem::path temp = std::filesystem::temp_directory_path() / ("texture_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(temp);
    VeskCore::SettingsXml settings;
    settings.setValue("Texture", "MaxTextureSize", 8192);
    settings.setValue("Texture", "ImageResolutionPercent", 0.5);
    settings.setValue("Texture", "Multiband", true);
    settings.setValue("Texture", "MaxCamerasPerTriangle", 1);
    settings.setValue("Texture", "ColorBalance", true);
    settings.setValue("Texture", "MaxCompatibleCamerasPerTriangle", 10);
    settings.setValue("Texture", "UnwrappingFactor", 0.666);
    settings.setValue("Workspace", "TempPath", temp.string());
    VeskBramor::TextureMeshInput input;
    // The input points at vertices, triangles, groups and lists, so these must stay alive and must
    // not be resized until the texturing below is done.
    input.vertices = &vertices;
    input.triangles = triangles.data();
    // Counts indices, three for each face, and not faces.
    input.triangleIndexCount = triangles.size();
    input.vertexGroups = &groups;
    input.visibilityGroups = &lists;
    input.cameras = cameras;
    std::atomic<bool> abort{false}, pause{false};
    const auto start = std::chrono::steady_clock::now();
    // The texturing runs inside this constructor, so the clock is read just before and just after
    // it. Both flags stay false throughout, as nothing here sets them.
    const VeskBramor::StereoTexturedMesh textured(input, cameras, &settings, &abort, &pause, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read before the digests and the held-out renderings, whose memory would otherwise count as
    // the texturing's.
    const double rss = peakRssGiB();
    std::filesystem::remove_all(temp);
    if (textured.mVertices.cols() == 0) {
        std::fprintf(stderr, "texturing failed\n");
        return 1;
    }

    std::printf("faces %zu, vertices %lld, photos %zu (%d x %d), threads %d\n", triangles.size() / 3,
                static_cast<long long>(vertices.cols()), cameras.size(), W, H, threads);
    std::printf("texturing %.2f s, peak RSS %.2f GiB (%.2f GiB before texturing), atlas %u x %u\n", seconds, rss,
                rssBefore, textured.mTextureWidth, textured.mTextureHeight);

    const std::uint64_t atlas = digest(textured.mTexture.data(), textured.mTexture.size() * sizeof(std::uint32_t));
    std::uint64_t layout = digest(textured.mTexCoords.data(), static_cast<std::size_t>(textured.mTexCoords.size()) * sizeof(float));
    // Starts from the digest of the texture coordinates, so the one printed number changes with
    // either array. The element inside sizeof is not evaluated.
    layout = digest(textured.mTriangles.data(), static_cast<std::size_t>(textured.mTriangles.size()) * sizeof(textured.mTriangles(0)), layout);
    std::printf("digest: atlas %016llx, coordinates and triangles %016llx\n", static_cast<unsigned long long>(atlas),
                static_cast<unsigned long long>(layout));
    for (int view : heldOut) {
        const TextureTest::ViewComparison held = TextureTest::compareWithPhoto(scene, view, textured);
        std::printf("held-out %s: PSNR %.2f dB over %ld pixels\n", scene.cameras[view].name.c_str(), held.psnr,
                    held.pixels);
    }
    return 0;
}
