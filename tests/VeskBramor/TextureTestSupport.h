#pragma once
// Helpers of the texturing tests: photographs written as PPM files, the
// dense-mesh view the generator reads, and colour look-ups in a textured
// mesh's atlas.
#include "CloudTestSupport.h"

#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskBramor/Texture/TextureMeshInput.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>

namespace TextureTest {

using Colour = std::array<double, 3>;

// Writes a binary PPM of w x h pixels from colour(x, y) (0 to 255).
inline bool writePpm(const std::string& path, int w, int h, const std::function<Colour(int, int)>& colour)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<std::size_t>(3 * w));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Colour c = colour(x, y);
            for (int k = 0; k < 3; ++k)
                row[static_cast<std::size_t>(3 * x + k)] =
                    static_cast<unsigned char>(std::min(255.0, std::max(0.0, std::round(c[k]))));
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// A mesh view over arrays the caller keeps.
struct MeshArrays {
    Eigen::Matrix3Xd vertices;
    std::vector<std::uint32_t> triangles;
    std::vector<std::int32_t> groups;
    std::vector<std::vector<std::uint16_t>> lists;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;

    VeskBramor::TextureMeshInput input() const
    {
        VeskBramor::TextureMeshInput in;
        in.vertices = &vertices;
        in.triangles = triangles.data();
        in.triangleIndexCount = triangles.size();
        in.vertexGroups = &groups;
        in.visibilityGroups = &lists;
        in.cameras = cameras;
        return in;
    }
};

// Bilinear colour of the atlas at texture coordinate (u, v): texel (x, y)
// sits at (x / W, y / H).
inline Colour atlasColour(const VeskBramor::StereoTexturedMesh& mesh, double u, double v)
{
    const int W = static_cast<int>(mesh.mTextureWidth), H = static_cast<int>(mesh.mTextureHeight);
    const double x = std::min(std::max(u * W, 0.0), W - 1.0), y = std::min(std::max(v * H, 0.0), H - 1.0);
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

} // namespace TextureTest
