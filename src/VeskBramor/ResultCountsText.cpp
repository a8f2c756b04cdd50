/*
 * Puts the counts of a dense cloud or a mesh into one short line of text, read from the object at
 * each call.
 */
#include "VeskBramor/ResultCountsText.h"

#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"

namespace VeskBramor {

std::string cloudCountsText(const StereoPointCloud& cloud)
{
    // Held in 64 bits before they are added: 144429 and 392866 give 537295 points.
    const std::uint64_t main = cloud.getNumPoints(), densified = cloud.getNumDensificationPoints();
    std::string text = std::to_string(main + densified) + " points";
    if (densified > 0)
        text += " (" + std::to_string(main) + " from the photographs, " + std::to_string(densified) +
                " from densification)";
    return text;
}

std::string meshCountsText(const StereoMesh& mesh)
{
    return std::to_string(mesh.getNumTriangles()) + " triangles, " + std::to_string(mesh.getNumVertices()) +
           " vertices";
}

} // namespace VeskBramor
