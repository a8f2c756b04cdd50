#pragma once
// Helpers of the texturing tests: photographs written as PPM files and the
// dense-mesh view the generator reads (colour look-ups in a textured mesh's
// atlas: TextureSceneRender.h).
#include "CloudTestSupport.h"
#include "TextureSceneRender.h"

#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskBramor/Texture/TextureMeshInput.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>

namespace TextureTest {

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

} // namespace TextureTest
