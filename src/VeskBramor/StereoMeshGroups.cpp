// Visibility groups of the dense mesh: the canonical form, carry-over after
// a change of geometry, visibility from a dense cloud and new cameras.
#include "VeskBramor/StereoMesh.h"

#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include <algorithm>
#include <numeric>

namespace VeskBramor {

namespace {

// Index of the nearest column of the tree's points to p (0 for an empty tree).
std::size_t nearest(const VeskCore::NFKdTree<double, 3>& tree, const double* p)
{
    std::vector<double> d(1);
    std::vector<std::size_t> idx(1, 0);
    VeskCore::computeKNN(tree, p, d, idx, 1, 0.0f, true);
    return idx[0];
}

} // namespace

// Brings the groups into canonical form: cameras ascending within a group, groups in lexicographic
// order and no two alike, with the vertices renumbered to match. Groups {2,1}, {3}, {1,2} become
// {1,2}, {3}, and vertices of old groups 0, 1, 2 now point to 0, 1, 0.
void StereoMesh::compressVisibility()
{
    if (!hasVisibility())
        return;
    fillMissingVisibility();
    VeskCore::logLine("Compressing visibility.");
    // Has to come before the comparisons below, because {2,1} and {1,2} would otherwise count as
    // different groups.
    for (VisibilityGroup& g : mVisibilityGroups)
        std::sort(g.begin(), g.end());
    const std::size_t count = mVisibilityGroups.size();
    // Indices are sorted instead of the groups themselves, since the vertices still refer to the
    // old positions.
    std::vector<std::int32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return mVisibilityGroups[static_cast<std::size_t>(a)] < mVisibilityGroups[static_cast<std::size_t>(b)];
    });
    std::vector<std::int32_t> newIndex(count, -1);
    std::vector<VisibilityGroup> groups;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t g = static_cast<std::size_t>(order[k]);
        if (newIndex[g] != -1)
            continue;
        const std::int32_t at = static_cast<std::int32_t>(groups.size());
        groups.push_back(mVisibilityGroups[g]);
        newIndex[g] = at;
        // Equal groups are neighbours after sorting, so the search can stop at the first different
        // one.
        for (std::size_t j = k + 1; j < count; ++j) {
            const std::size_t h = static_cast<std::size_t>(order[j]);
            if (mVisibilityGroups[h] != mVisibilityGroups[g])
                break;
            newIndex[h] = at;
        }
    }
    mVisibilityGroups.swap(groups);
    // An index of -1 stands for no group and must not be used to look up newIndex.
    for (std::int32_t& index : mVertexGroups)
        if (index != -1)
            index = newIndex[static_cast<std::size_t>(index)];
    VeskCore::logLine("Visibility compression done.");
}

// Gives each current vertex the group, normal and colour of the nearest vertex in before. That
// mesh must hold the state before the geometry changed. Values are copied from one vertex, not
// interpolated.
void StereoMesh::transferAttributes(const VeskCore::Pointer0<StereoMesh>& before)
{
    if (!before)
        return;
    const StereoMesh& old = *before;
    const Eigen::Index n = mVertices.cols();
    const Eigen::Index oldCount = old.mVertices.cols();
    const bool visibility = old.hasVisibility();
    const bool normals = oldCount > 0 && old.mNormals.cols() == oldCount;
    const bool colours = oldCount > 0 && old.mColors.cols() == oldCount;

    if (visibility) {
        mVertexGroups.assign(static_cast<std::size_t>(n), -1);
        mVisibilityGroups = old.mVisibilityGroups;
    } else {
        // Without visibility, all vertices refer to group 0, and exactly one group is kept so that
        // this index is valid.
        mVertexGroups.assign(static_cast<std::size_t>(n), 0);
        if (mVisibilityGroups.empty())
            mVisibilityGroups.assign(1, VisibilityGroup());
        else
            mVisibilityGroups.resize(1);
    }
    if (normals)
        mNormals.resize(3, n);
    else
        mNormals.resize(3, 0);
    if (colours)
        mColors.resize(3, n);
    else
        mColors.resize(3, 0);
    // There is no old vertex to copy from. The arrays have already been brought to a consistent
    // size above.
    if (oldCount == 0)
        return;

    if (visibility || normals || colours) {
        const VeskCore::NFKdTree<double, 3> tree(old.mVertices);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double p[3] = {mVertices(0, i), mVertices(1, i), mVertices(2, i)};
            const Eigen::Index j = static_cast<Eigen::Index>(nearest(tree, p));
            if (visibility)
                mVertexGroups[static_cast<std::size_t>(i)] = old.mVertexGroups[static_cast<std::size_t>(j)];
            if (normals)
                mNormals.col(i) = old.mNormals.col(j);
            if (colours)
                mColors.col(i) = old.mColors.col(j);
        }
    }
    if (visibility)
        dropUnseeingCameras();
}

// The counterpart of transferAttributes() for changes that move vertices but keep their number and
// order. Normals and colours remain as they are if there is one per vertex and are emptied
// otherwise, so stale values need recomputing by the caller.
void StereoMesh::keepAttributesInPlace()
{
    const Eigen::Index n = mVertices.cols();
    const bool visibility = hasVisibility();
    if (!visibility) {
        mVertexGroups.assign(static_cast<std::size_t>(n), 0);
        if (mVisibilityGroups.empty())
            mVisibilityGroups.assign(1, VisibilityGroup());
        else
            mVisibilityGroups.resize(1);
    }
    if (n == 0 || mNormals.cols() != n)
        mNormals.resize(3, 0);
    if (n == 0 || mColors.cols() != n)
        mColors.resize(3, 0);
    // A moved vertex may no longer project into a camera that saw it before.
    if (visibility)
        dropUnseeingCameras();
}

// Removes cameras from a vertex's group when they are out of range, null or cannot project the
// vertex. It does not add cameras that might see the vertex now.
void StereoMesh::dropUnseeingCameras()
{
    const Eigen::Index n = mVertices.cols();
    for (Eigen::Index i = 0; i < n; ++i) {
        std::int32_t& index = mVertexGroups[static_cast<std::size_t>(i)];
        if (index < 0 || static_cast<std::size_t>(index) >= mVisibilityGroups.size())
            continue;
        // Works on a copy because other vertices may share the group and still be seen by the same
        // cameras.
        VisibilityGroup group = mVisibilityGroups[static_cast<std::size_t>(index)];
        const Eigen::Vector3d p = mVertices.col(i);
        const std::size_t size = group.size();
        group.erase(std::remove_if(group.begin(), group.end(),
                                   [&](std::uint16_t c) {
                                       Eigen::Vector2d uv;
                                       return c >= mCameras.size() || !mCameras[c] ||
                                              !mCameras[c]->projectPoint(p, uv, false);
                                   }),
                    group.end());
        // If vertex 5 loses camera 1 from {0,1,2}, it alone moves to a new group {0,2}. Each
        // affected vertex adds its own group, and compressVisibility() merges the equal ones at
        // the end.
        if (group.size() != size) {
            index = static_cast<std::int32_t>(mVisibilityGroups.size());
            mVisibilityGroups.push_back(std::move(group));
        }
    }
    compressVisibility();
}

// Each mesh vertex takes over the cameras of its nearest cloud point. A null or empty cloud leaves
// the present visibility untouched.
void StereoMesh::setVisibilityFromPointCloud(const VeskCore::Pointer0<StereoPointCloud>& cloud)
{
    if (!cloud || cloud->positions().cols() == 0)
        return;
    const StereoPointCloud& c = *cloud;
    // One group per cloud point, so the index found by the search serves directly as the group
    // index. Points without a visibility entry keep an empty group.
    mVisibilityGroups.assign(static_cast<std::size_t>(c.positions().cols()), VisibilityGroup());
    for (std::size_t p = 0; p < mVisibilityGroups.size() && p < c.visibility().size(); ++p)
        for (const auto& entry : c.visibility()[p])
            mVisibilityGroups[p].push_back(entry.camera);
    const VeskCore::NFKdTree<double, 3> tree(c.positions());
    mVertexGroups.assign(static_cast<std::size_t>(mVertices.cols()), 0);
    for (Eigen::Index i = 0; i < mVertices.cols(); ++i) {
        const double q[3] = {mVertices(0, i), mVertices(1, i), mVertices(2, i)};
        mVertexGroups[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(nearest(tree, q));
    }
    compressVisibility();
}

bool StereoMesh::setCamerasAndUpdateVisibility(const CameraList& cameras, bool computeColorsFlag,
                                               bool computeNormalsFlag, std::uint32_t limit)
{
    const std::uint32_t n = static_cast<std::uint32_t>(mVertices.cols());
    // The limit is raised to at least 10000 but does not exceed the vertex count: for 500000
    // vertices a limit of 1000 becomes 10000, and for 5000 vertices it becomes 5000.
    const std::uint32_t vertexLimit = std::min(n, std::max(limit, 10000u));
    const CameraList previous = mCameras;
    // updateVisibility() is not given the cameras, so the new list has to be in place before the
    // call.
    mCameras = cameras;
    updateVisibility(static_cast<std::int32_t>(std::min<std::uint32_t>(vertexLimit, 2147483647u)));
    if (hasVisibility()) {
        if (computeColorsFlag)
            computeColors();
        if (computeNormalsFlag)
            computeNormals();
        return true;
    }
    // No visibility came out, so the earlier cameras are put back and the caller gets false. Only
    // the camera list is restored here.
    mCameras = previous;
    return false;
}

} // namespace VeskBramor
