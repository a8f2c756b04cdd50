// Normals of the dense mesh from its triangles and colours from the
// photographs of the cameras that see each vertex.
#include "VeskBramor/StereoMesh.h"

#include <Eigen/Geometry>

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace VeskBramor {

namespace {
// Derives normals from the triangles and colours from the photographs, and withdraws visibility
// from vertices that yield neither. Such vertices get group -1, and both methods end with
// fillMissingVisibility() to deal with those marks. Colouring works in three passes: choose
// cameras per vertex, sample each photograph once for all its vertices, then average. It ranks
// cameras by the stored normals, so these should be up to date before computeColors() runs.
constexpr double kTiny = 2.220446049250313e-16;
constexpr std::size_t kMaxColorCameras = 5;
} // namespace

void StereoMesh::computeNormals()
{
    const Eigen::Index n = mVertices.cols();
    mNormals = Matrix3Xf::Zero(3, n);
    const Eigen::Index f = mTriangles.size() / 3;
    for (Eigen::Index k = 0; k < f; ++k) {
        const std::uint32_t a = mTriangles(3 * k), b = mTriangles(3 * k + 1), c = mTriangles(3 * k + 2);
        // Triangles with an index outside the vertex list are skipped, not removed, so mTriangles
        // stays as it was.
        if (a >= n || b >= n || c >= n)
            continue;
        Eigen::Vector3d nm = (mVertices.col(b) - mVertices.col(a)).cross(mVertices.col(c) - mVertices.col(a));
        // The cross product's length is twice the triangle's area. Perpendicular edges of 1e-4
        // give a length of 1e-8 and a square of 1e-16, below kTiny, so that triangle adds nothing.
        const double sq = nm.squaredNorm();
        if (!(sq > kTiny))
            continue;
        // Scaled to unit length before summing, so a large triangle weighs no more than a small
        // one around the same vertex.
        const Eigen::Vector3f unit = (nm / std::sqrt(sq)).cast<float>();
        mNormals.col(a) += unit;
        mNormals.col(b) += unit;
        mNormals.col(c) += unit;
    }
    const bool visibility = hasVisibility();
    for (Eigen::Index i = 0; i < n; ++i) {
        const float sq = mNormals.col(i).squaredNorm();
        // The sum can vanish on a vertex without usable triangles or where opposite faces cancel.
        // Such a vertex keeps its near-zero normal and, if the mesh has visibility, loses its
        // group.
        if (sq > kTiny)
            mNormals.col(i) /= std::sqrt(sq);
        else if (visibility)
            mVertexGroups[static_cast<std::size_t>(i)] = -1;
    }
    fillMissingVisibility();
}

void StereoMesh::computeColors()
{
    VESK_CHECK(hasVisibility(), , "Trying to call the method on a mesh without a valid visibility");
    const Eigen::Index n = mVertices.cols();
    const bool haveNormals = mNormals.cols() == n;
    // Kept because mColors is cleared next, while vertices with unreadable photographs get their
    // former colour back at the end.
    const Matrix3Xb oldColors = mColors;
    mColors = Matrix3Xb::Zero(3, n);
    Matrix3Xf sums = Matrix3Xf::Zero(3, n);
    Matrix3Xf detail = Matrix3Xf::Zero(3, n);
    std::vector<int> counts(static_cast<std::size_t>(n), 0);
    // Vertices whose samples were lost to a photograph that could not be
    // read, rather than to the geometry.
    std::vector<std::uint8_t> unreadable(static_cast<std::size_t>(n), 0);

    const std::size_t cameraCount = mCameras.size();
    // The third row of the projection matrix gives the viewing direction. A camera without a
    // three-row matrix keeps a zero axis and so a key of 0.
    std::vector<Eigen::Vector3f> axis(cameraCount, Eigen::Vector3f::Zero());
    for (std::size_t j = 0; j < cameraCount; ++j)
        if (mCameras[j] && mCameras[j]->getProjectionMatrix().rows() == 3)
            axis[j] = mCameras[j]->getProjectionMatrix().block<1, 3>(2, 0).transpose().cast<float>().normalized();

    // Up to five cameras per vertex, most frontal and nearest first.
    std::vector<std::vector<std::uint16_t>> chosen(static_cast<std::size_t>(n));
    std::vector<std::vector<Eigen::Index>> byCamera(cameraCount);
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::int32_t g = mVertexGroups[static_cast<std::size_t>(i)];
        if (g < 0 || static_cast<std::size_t>(g) >= mVisibilityGroups.size())
            continue;
        const Eigen::Vector3d p = mVertices.col(i);
        const Eigen::Vector3f normal = haveNormals ? Eigen::Vector3f(mNormals.col(i)) : Eigen::Vector3f::Zero();
        std::multimap<float, std::uint16_t> ranked;
        for (std::uint16_t j : mVisibilityGroups[static_cast<std::size_t>(g)]) {
            if (j >= cameraCount || !mCameras[j])
                continue;
            Eigen::Vector2d uv;
            if (!mCameras[j]->projectPoint(p, uv, true))
                continue;
            const Eigen::Vector3d centre = mCameras[j]->getCenter().head<3>();
            // A camera facing the surface looks against the normal, so its key is negative and the
            // smallest key is best. Head-on at distance 2 gives -0.5, at 45 degrees from the same
            // distance about -0.35, and head-on at distance 10 gives -0.1. Without normals all
            // keys are 0 and the cameras keep their order in the group.
            const float key = static_cast<float>(axis[j].dot(normal) / (p - centre).norm());
            ranked.emplace(key, j);
        }
        auto& list = chosen[static_cast<std::size_t>(i)];
        for (auto it = ranked.begin(); it != ranked.end() && list.size() < kMaxColorCameras; ++it) {
            list.push_back(it->second);
            // The inverse list lets each photograph be sampled in one call; members[k] and sample
            // column k belong to the same vertex.
            byCamera[it->second].push_back(i);
        }
    }

    for (std::size_t j = 0; j < cameraCount; ++j) {
        const std::vector<Eigen::Index>& members = byCamera[j];
        if (members.empty())
            continue;
        VeskCore::logLine("Computing colors from camera ", mCameras[j]->getName());
        Eigen::MatrixXd positions(3, static_cast<Eigen::Index>(members.size()));
        for (std::size_t k = 0; k < members.size(); ++k)
            positions.col(static_cast<Eigen::Index>(k)) = mVertices.col(members[k]);
        Eigen::MatrixXf detailSamples, blurred;
        std::string failure;
        // An exception from one photograph is caught, so the remaining cameras can still supply
        // colours.
        try {
            mCameras[j]->sampleColorsAndDetail(positions, mSettings, detailSamples, blurred, true, 1.0, 2.0f, false);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        bool anyValid = false;
        // A negative first channel marks a sample as invalid.
        for (Eigen::Index k = 0; failure.empty() && k < blurred.cols(); ++k)
            anyValid = anyValid || blurred(0, k) >= 0;
        if (!anyValid) {
            // Every vertex projected inside the photograph, so no sample at
            // all means the photograph could not be read.
            VeskCore::logLine("Colors of camera ", mCameras[j]->getName(),
                              " could not be sampled: its photograph could not be read",
                              failure.empty() ? "." : " (" + failure + ").");
            for (Eigen::Index v : members)
                unreadable[static_cast<std::size_t>(v)] = 1;
            continue;
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            const Eigen::Index v = members[k];
            const Eigen::Index col = static_cast<Eigen::Index>(k);
            if (col >= blurred.cols() || blurred(0, col) < 0)
                continue;
            sums.col(v) += blurred.col(col);
            // Counts only valid samples, so the mean is taken over the cameras that really
            // contributed, not over all those chosen.
            ++counts[static_cast<std::size_t>(v)];
            // Only a valid sample of the best camera gives the detail.
            if (chosen[static_cast<std::size_t>(v)].front() == j && col < detailSamples.cols())
                detail.col(v) = detailSamples.col(col);
        }
    }

    for (Eigen::Index v = 0; v < n; ++v) {
        const int count = counts[static_cast<std::size_t>(v)];
        if (count < 1) {
            // One unreadable photograph among the chosen cameras is enough to spare the vertex.
            // Without an old colour per vertex it stays black.
            if (unreadable[static_cast<std::size_t>(v)]) {
                // Not the vertex's fault: it keeps its visibility and colour.
                if (oldColors.cols() == n)
                    mColors.col(v) = oldColors.col(v);
                continue;
            }
            // No camera gave a usable sample, so the vertex gives up its group and stays black.
            mVertexGroups[static_cast<std::size_t>(v)] = -1;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // The mean of the blurred samples carries the base colour and the best camera adds its
            // detail: blurred values 100, 110 and 120 average 110, and a detail of 20 makes 130.
            // The detail is 0 if the best camera had no valid sample. Sums outside 0 to 255 are
            // clamped before the cast, which drops the fraction.
            const float value = sums(c, v) / static_cast<float>(count) + detail(c, v);
            mColors(c, v) = static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, value)));
        }
    }
    fillMissingVisibility();
}

} // namespace VeskBramor
