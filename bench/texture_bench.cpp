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
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    std::vector<Eigen::Vector3d> added;
    const std::uint32_t n = static_cast<std::uint32_t>(vertices.cols());
    auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        const auto key = std::minmax(a, b);
        auto it = midpoints.find(key);
        if (it != midpoints.end())
            return it->second;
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
        out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    vertices.conservativeResize(3, n + static_cast<Eigen::Index>(added.size()));
    for (std::size_t k = 0; k < added.size(); ++k)
        vertices.col(n + static_cast<Eigen::Index>(k)) = added[k];
    triangles.swap(out);
}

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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--faces"))
            faces = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--size"))
            size = argv[i + 1];
        else if (!std::strcmp(argv[i], "--threads"))
            threads = std::atoi(argv[i + 1]);
    }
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
    while (static_cast<long>(triangles.size() / 3) < faces)
        subdivide(vertices, triangles);
    const int W = scene.width, H = scene.height;
    const std::set<int> heldOut = {3, 9, 15, 21};

    // Visibility from depth buffers of the photographs used.
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    std::vector<std::vector<std::uint16_t>> seen(static_cast<std::size_t>(vertices.cols()));
    for (std::size_t c = 0; c < scene.cameras.size(); ++c) {
        if (heldOut.count(static_cast<int>(c)))
            continue;
        const VeskTest::SceneCamera& sc = scene.cameras[c];
        const TextureTest::SceneRender render(sc, W, H, vertices, triangles);
        const std::uint16_t index = static_cast<std::uint16_t>(cameras.size());
        cameras.push_back(TextureTest::sceneCamera(sc, W, H));
        for (Eigen::Index v = 0; v < vertices.cols(); ++v) {
            const Eigen::Vector3d X = vertices.col(v);
            const double z = sc.depth(X), d = render.at(sc.project(X, false));
            if (z > 0 && d > 0 && z <= d * 1.01)
                seen[static_cast<std::size_t>(v)].push_back(index);
        }
    }
    std::vector<std::int32_t> groups;
    std::vector<std::vector<std::uint16_t>> lists;
    {
        std::map<std::vector<std::uint16_t>, std::int32_t> groupIndex;
        for (const auto& list : seen) {
            auto it = groupIndex.emplace(list, static_cast<std::int32_t>(lists.size())).first;
            if (it->second == static_cast<std::int32_t>(lists.size()))
                lists.push_back(list);
            groups.push_back(it->second);
        }
    }
    seen.clear();
    seen.shrink_to_fit();
    const double rssBefore = peakRssGiB();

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
    input.vertices = &vertices;
    input.triangles = triangles.data();
    input.triangleIndexCount = triangles.size();
    input.vertexGroups = &groups;
    input.visibilityGroups = &lists;
    input.cameras = cameras;
    std::atomic<bool> abort{false}, pause{false};
    const auto start = std::chrono::steady_clock::now();
    const VeskBramor::StereoTexturedMesh textured(input, cameras, &settings, &abort, &pause, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

    std::vector<std::uint32_t> corners(textured.mTriangles.data(), textured.mTriangles.data() + textured.mTriangles.rows());
    for (int view : heldOut) {
        const TextureTest::SceneRender render(scene.cameras[view], W, H, textured.mVertices, corners);
        const MobImage<unsigned char> photo = DozuViD::PhotoFile::decodePlanar(scene.cameras[view].imagePath);
        const MobImage<unsigned char> mask = DozuViD::PhotoFile::decodePlanar(scene.cameras[view].maskPath);
        double sum = 0;
        long count = 0;
        for (int y = 1; y + 1 < H; ++y)
            for (int x = 1; x + 1 < W; ++x) {
                bool inside = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        inside = inside && mask(x + dx, y + dy, 0) >= 128;
                const std::size_t at = std::size_t(y) * W + x;
                if (!inside || render.face[at] < 0)
                    continue;
                Eigen::Vector2d uv = Eigen::Vector2d::Zero();
                for (int k = 0; k < 3; ++k)
                    uv += render.weights[at](k) *
                          textured.mTexCoords.col(corners[std::size_t(render.face[at]) * 3 + k]).cast<double>();
                const int tw = static_cast<int>(textured.mTextureWidth), th = static_cast<int>(textured.mTextureHeight);
                const double tx = std::min(std::max(uv.x() * tw, 0.0), tw - 1.0);
                const double ty = std::min(std::max(uv.y() * th, 0.0), th - 1.0);
                const int x0 = static_cast<int>(tx), y0 = static_cast<int>(ty);
                const int x1 = std::min(x0 + 1, tw - 1), y1 = std::min(y0 + 1, th - 1);
                const double fx = tx - x0, fy = ty - y0;
                for (int c = 0; c < 3; ++c) {
                    auto texel = [&](int xx, int yy) {
                        return double((textured.mTexture[std::size_t(yy) * tw + xx] >> (16 - 8 * c)) & 0xFF);
                    };
                    const double value = (texel(x0, y0) * (1 - fx) + texel(x1, y0) * fx) * (1 - fy) +
                                         (texel(x0, y1) * (1 - fx) + texel(x1, y1) * fx) * fy;
                    const double e = value - photo(x, y, c);
                    sum += e * e;
                }
                count += 3;
            }
        std::printf("held-out %s: PSNR %.2f dB over %ld pixels\n", scene.cameras[view].name.c_str(),
                    count ? 10 * std::log10(255.0 * 255.0 / (sum / count)) : 0.0, count / 3);
    }
    return 0;
}
