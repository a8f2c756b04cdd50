/*
 * Deletes mesh vertices that a camera sees in a masked-out part of its image and returns how many
 * went. For each camera with an undistorted mask, run marks the vertices whose visibility group
 * holds that camera and whose projection meets a clear mask bit, then removes them together. The
 * next camera works on the mesh left over, so no vertex is counted twice.
 */
#include "InterfaceCore/Console/MaskedVertexPurge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "VeskBramor/StereoMesh.h"
#include "VeskCore/BitArray2d.h"

namespace MaskedVertexPurge {

std::size_t run(VeskBramor::StereoMesh& mesh)
{
    std::size_t removed = 0;
    const VeskBramor::StereoMesh::CameraList cameras = mesh.cameras();
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        const DozuViD::Camera* camera = cameras[c].get();
        if (!camera || !camera->hasUndistortedMask())
            continue;
        const VeskCore::BitArray2d& mask = camera->getUndistortedMask();
        const std::int64_t width = camera->getWidth(), height = camera->getHeight();
        // Groups are searched for the camera's position in the list, so skipped cameras still use
        // up a number.
        const auto index = static_cast<std::uint16_t>(c);
        // Taken afresh for each camera, as an earlier removal changes the mesh.
        const std::uint32_t count = mesh.getNumVertices();
        const auto& groups = mesh.visibilityGroups();
        const auto& vertexGroups = mesh.vertexGroups();
        std::vector<std::uint8_t> marks(count, 0);
        bool any = false;
        for (std::uint32_t v = 0; v < count && v < vertexGroups.size(); ++v) {
            const std::int32_t group = vertexGroups[v];
            if (group < 0 || static_cast<std::size_t>(group) >= groups.size())
                continue;
            const auto& seen = groups[static_cast<std::size_t>(group)];
            if (std::find(seen.begin(), seen.end(), index) == seen.end())
                continue;
            Eigen::Vector2d image;
            camera->projectPoint(Eigen::Vector3d(mesh.vertices().col(v)), image, false);
            if (!image.allFinite())
                continue;
            // Truncated towards zero, as pixel indices.
            const double xd = image.x(), yd = image.y();
            // Tested as doubles, since casting a negative or oversized value to unsigned is
            // undefined.
            if (xd < kBorder || yd < kBorder || xd >= double(width - kBorder) || yd >= double(height - kBorder))
                continue;
            const auto x = static_cast<std::uint32_t>(xd), y = static_cast<std::uint32_t>(yd);
            if (x >= mask.getWidth() || y >= mask.getHeight() || mask.get(x, y))
                continue;
            marks[v] = 1;
            any = true;
        }
        if (!any)
            continue;
        removed += static_cast<std::size_t>(std::count(marks.begin(), marks.end(), std::uint8_t(1)));
        // Removal waits for the loop's end because marks and v index the unchanged mesh.
        mesh.removeVertices(marks);
    }
    return removed;
}

} // namespace MaskedVertexPurge
