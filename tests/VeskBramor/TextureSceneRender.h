#pragma once
// The rendered scenes as the texturing checks use them: cameras of the
// engine from scene cameras, vertex visibility from the scene's photographs,
// colour look-ups in a textured mesh's atlas and the comparison of a
// re-rendered view with its photograph. Shared by the texturing test and
// the texturing benchmark.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "support/RenderedScene.h"
#include "support/SceneRender.h"

namespace TextureTest {

using Colour = std::array<double, 3>;

inline VeskCore::Pointer0<DozuViD::Camera> sceneCamera(const VeskTest::SceneCamera& c, int w, int h)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> cal(new DozuViD::CameraCalibration);
    cal->setK(Eigen::MatrixXd(c.K));
    cal->setWidth(w);
    cal->setHeight(h);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setCalibration(cal);
    camera->setRotation(Eigen::MatrixXd(c.R));
    camera->setTranslation(Eigen::VectorXd(c.t));
    camera->setImagePath(c.imagePath, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    camera->setName(c.name);
    return camera;
}

// Bilinear colour of the atlas at texture coordinate (u, v), as a texture
// lookup reads it: the centre of texel (x, y) sits at ((x + 0.5) / W,
// (y + 0.5) / H), v counted from the first row.
inline Colour atlasColour(const VeskBramor::StereoTexturedMesh& mesh, double u, double v)
{
    const int W = static_cast<int>(mesh.mTextureWidth), H = static_cast<int>(mesh.mTextureHeight);
    const double x = std::min(std::max(u * W - 0.5, 0.0), W - 1.0), y = std::min(std::max(v * H - 0.5, 0.0), H - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
    const double fx = x - x0, fy = y - y0;
    Colour out{0, 0, 0};
    auto texel = [&](int xx, int yy, int c) {
        const std::uint32_t w = mesh.mTexture[static_cast<std::size_t>(yy) * W + xx];
        return static_cast<double>((w >> (16 - 8 * c)) & 0xFF);
    };
    for (int c = 0; c < 3; ++c)
        out[c] = (texel(x0, y0, c) * (1 - fx) + texel(x1, y0, c) * fx) * (1 - fy) +
                 (texel(x0, y1, c) * (1 - fx) + texel(x1, y1, c) * fx) * fy;
    return out;
}

// Whether X is in front of a camera and no surface of its render lies
// nearer within one pixel of its projection (depth tolerance 1 %).
inline bool sees(const VeskTest::SceneCamera& camera, const VeskTest::SceneRender& render, const Eigen::Vector3d& X)
{
    const double z = camera.depth(X);
    const double d = render.nearestAround(camera.project(X, false));
    return z > 0 && d > 0 && z <= d * 1.01;
}

// The mesh's visibility from the scene's photographs `views`: the cameras
// (in the order of views) and the vertex groups of the camera lists.
struct SceneVisibility {
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    std::vector<std::int32_t> groups;
    std::vector<std::vector<std::uint16_t>> lists;
};

template <class Vertices>
SceneVisibility sceneVisibility(const VeskTest::RenderedScene& scene, const std::vector<int>& views,
                                const Vertices& vertices, const std::vector<std::uint32_t>& corners)
{
    SceneVisibility out;
    std::vector<std::vector<std::uint16_t>> seen(static_cast<std::size_t>(vertices.cols()));
    for (int c : views) {
        const VeskTest::SceneCamera& camera = scene.cameras[static_cast<std::size_t>(c)];
        const VeskTest::SceneRender render(camera, scene.width, scene.height, vertices, corners);
        const std::uint16_t index = static_cast<std::uint16_t>(out.cameras.size());
        out.cameras.push_back(sceneCamera(camera, scene.width, scene.height));
        for (Eigen::Index v = 0; v < vertices.cols(); ++v)
            if (sees(camera, render, vertices.col(v)))
                seen[static_cast<std::size_t>(v)].push_back(index);
    }
    std::map<std::vector<std::uint16_t>, std::int32_t> groupIndex;
    for (const auto& list : seen) {
        auto it = groupIndex.emplace(list, static_cast<std::int32_t>(out.lists.size())).first;
        if (it->second == static_cast<std::int32_t>(out.lists.size()))
            out.lists.push_back(list);
        out.groups.push_back(it->second);
    }
    return out;
}

struct ViewComparison {
    double psnr = 0;
    long pixels = 0;
};

// The textured mesh rendered in a scene view and compared with its photo on
// the object away from its outline (mask 3 x 3 inside). The photographs are
// antialiased: 2 x 2 samples per pixel, a quarter pixel from its centre,
// each a texture lookup, averaged.
inline ViewComparison compareWithPhoto(const VeskTest::RenderedScene& scene, int view,
                                       const VeskBramor::StereoTexturedMesh& textured)
{
    const int W = scene.width, H = scene.height;
    const VeskTest::SceneCamera& camera = scene.cameras[static_cast<std::size_t>(view)];
    VeskTest::SceneCamera fine = camera;
    Eigen::Matrix3d A;
    A << 2, 0, 0.5, 0, 2, 0.5, 0, 0, 1;
    fine.K = A * fine.K;
    const std::vector<std::uint32_t> corners(textured.mTriangles.data(),
                                             textured.mTriangles.data() + textured.mTriangles.rows());
    const VeskTest::SceneRender render(fine, 2 * W, 2 * H, textured.mVertices, corners);
    const MobImage<unsigned char> photo = DozuViD::PhotoFile::decodePlanar(camera.imagePath);
    const MobImage<unsigned char> mask = DozuViD::PhotoFile::decodePlanar(camera.maskPath);
    double sum = 0;
    long count = 0;
    for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside = inside && mask(x + dx, y + dy, 0) >= 128;
            if (!inside)
                continue;
            Colour c{0, 0, 0};
            int samples = 0;
            for (int sy = 0; sy < 2; ++sy)
                for (int sx = 0; sx < 2; ++sx) {
                    const std::size_t at = std::size_t(2 * y + sy) * std::size_t(2 * W) + std::size_t(2 * x + sx);
                    if (render.face[at] < 0)
                        continue;
                    Eigen::Vector2d uv = Eigen::Vector2d::Zero();
                    for (int k = 0; k < 3; ++k)
                        uv += render.weights[at](k) *
                              textured.mTexCoords.col(corners[std::size_t(render.face[at]) * 3 + k]).cast<double>();
                    const Colour s = atlasColour(textured, uv.x(), uv.y());
                    for (int k = 0; k < 3; ++k)
                        c[k] += s[k];
                    ++samples;
                }
            if (samples < 4)
                continue;
            for (int k = 0; k < 3; ++k) {
                const double e = c[k] / samples - photo(x, y, k);
                sum += e * e;
            }
            count += 3;
        }
    ViewComparison out;
    out.pixels = count / 3;
    out.psnr = count ? 10 * std::log10(255.0 * 255.0 / (sum / count)) : 0.0;
    return out;
}

} // namespace TextureTest
