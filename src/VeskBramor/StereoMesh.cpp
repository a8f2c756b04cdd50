// The dense mesh's constructors and data model.
#include "VeskBramor/StereoMesh.h"

#include "VeskCore/Logger.h"

#include <algorithm>

namespace VeskBramor {

// Builds the dense mesh and guards its per-vertex visibility, which is stored as a group index per
// vertex into a shared list of camera groups. One constructor takes finished geometry and gives it
// a single empty group; the other can derive normals, visibility and colours in a fixed order. The
// readers here check sizes and indices first, because the mutable accessors let other code change
// the arrays separately.
VESK_DEFINE_CLASS_ID(StereoMesh, "VeskBramor.StereoMesh");

StereoMesh::StereoMesh() = default;

StereoMesh::StereoMesh(const Eigen::MatrixXd& vertices, const IndexVector& triangles, const Eigen::MatrixXf& normals,
                       const ByteMatrix& colors)
    : mTriangles(triangles)
{
    const Eigen::Index n = vertices.rows() == 3 ? vertices.cols() : 0;
    mVertices = vertices.leftCols(n);
    // White is the default, so vertices beyond the supplied colours stay white: 10 vertices with 4
    // colours leave the last 6 at 255.
    mColors = Matrix3Xb::Constant(3, n, 255);
    if (colors.rows() == 3) {
        const Eigen::Index common = std::min(n, colors.cols());
        mColors.leftCols(common) = colors.leftCols(common);
    }
    if (normals.rows() == 3 && normals.cols() == n)
        mNormals = normals;
    else
        computeNormals();
    // Set after computeNormals(), which ends by filling in visibility of its own; here every
    // vertex is put back on group 0, the empty one.
    mVertexGroups.assign(static_cast<std::size_t>(n), 0);
    mVisibilityGroups.assign(1, VisibilityGroup());
}

StereoMesh::StereoMesh(const Eigen::MatrixXd& vertices, const IndexVector& triangles, const CameraList& cameras,
                       const VeskCore::Settings* settings, bool computeVisibility, bool removeInvisible,
                       bool computeColorsFlag, bool computeNormalsFlag)
    : mTriangles(triangles), mCameras(cameras), mSettings(settings)
{
    if (vertices.rows() == 3)
        mVertices = vertices;
    // mVertexGroups is still empty here, so hasVisibility() stays false on a mesh with vertices
    // until visibility is set.
    if (!computeVisibility)
        return;
    if (computeNormalsFlag) {
        VeskCore::logLine("Computing normals.");
        computeNormals();
    }
    VeskCore::logLine("Computing visibility.");
    // Must come before the colours: computeColors() requires valid visibility and picks its
    // photographs from the groups.
    updateVisibility(1000000);
    if (computeColorsFlag) {
        VeskCore::logLine("Computing colors.");
        computeColors();
    }
    if (removeInvisible) {
        VeskCore::logLine("Removing invisible points.");
        removeInvisiblePoints();
    }
}

StereoMesh::StereoMesh(const StereoMesh& other) = default;
StereoMesh& StereoMesh::operator=(const StereoMesh& other) = default;
StereoMesh::~StereoMesh() = default;

StereoMesh::IndexVector StereoMesh::toIndices(const Eigen::VectorXi& triangles)
{
    IndexVector out(triangles.size());
    // Clamped before the cast, as -1 would otherwise turn into 4294967295.
    for (Eigen::Index i = 0; i < triangles.size(); ++i)
        out(i) = static_cast<std::uint32_t>(std::max(triangles(i), 0));
    return out;
}

bool StereoMesh::hasVisibility() const
{
    const std::size_t n = static_cast<std::size_t>(mVertices.cols());
    if (n < 3 || mVertexGroups.size() != n || mCameras.empty() || mVisibilityGroups.empty())
        return false;
    // A single empty group is the cleared state left by clearVisibility(), so it counts as no
    // visibility even though all sizes agree.
    return !(mVisibilityGroups.size() == 1 && mVisibilityGroups[0].empty());
}

StereoMesh::VisibilityGroup StereoMesh::getVertexVisibility(std::uint32_t index) const
{
    if (index >= mVertexGroups.size())
        return {};
    // A group of -1 turns into 4294967295 as unsigned, so the one range check below also catches
    // vertices without visibility.
    const std::uint32_t g = static_cast<std::uint32_t>(mVertexGroups[index]);
    if (g >= mVisibilityGroups.size())
        return {};
    return mVisibilityGroups[g];
}

void StereoMesh::clearVisibility()
{
    mVisibilityGroups.assign(1, VisibilityGroup());
    mVertexGroups.assign(static_cast<std::size_t>(mVertices.cols()), 0);
}

void StereoMesh::setColors(const ByteMatrix& colors)
{
    if (colors.rows() == 3)
        mColors = colors;
    else
        mColors.resize(3, 0);
}

void StereoMesh::setNormals(const Eigen::MatrixXf& normals)
{
    if (normals.rows() == 3)
        mNormals = normals;
    else
        mNormals.resize(3, 0);
}

} // namespace VeskBramor
