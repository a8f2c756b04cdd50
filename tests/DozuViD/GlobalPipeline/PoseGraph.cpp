/*
 * Builds random pose graphs with known truth and measures how far an estimate lies from it. The
 * builder draws the views, joins them into pairs, derives each relative pose from the true poses
 * and then disturbs some of them. The two error functions first remove what relative poses cannot
 * determine, a common rotation or a similarity, and then report the maximum and median. They match
 * views by index and need at least one.
 */
#include "PoseGraph.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/DenseDecompositions.h"
#include "support/SyntheticDataset.h"

namespace GlobalTest {

PoseGraph makePoseGraph(const PoseGraphOptions& o)
{
    // All randomness comes from this one generator, so a draw added or dropped changes the values
    // that follow it.
    VeskTest::SyntheticRandom draw(o.seed);
    PoseGraph g;
    for (int v = 0; v < o.views; ++v) {
        g.rotations.push_back(draw.rotation(3.14159));
        g.centres.emplace_back(draw.uniform(0.0, o.sceneSize), draw.uniform(0.0, o.sceneSize),
                               draw.uniform(0.0, o.sceneSize));
    }
    // Storing each pair as (smaller, larger) in a set merges duplicates from the ring and the
    // random draws. With 30 views, view 29 and its next neighbour give (0, 29).
    std::set<std::pair<int, int>> edges;
    for (int v = 0; v < o.views; ++v) {
        for (int k = 1; k <= o.ringNeighbours; ++k)
            edges.insert(std::minmax(v, (v + k) % o.views));
        for (int k = 0; k < o.randomPairs; ++k) {
            // The remainder keeps w in range even if the product reaches the view count. A view
            // that draws itself is skipped and gets one random pair fewer.
            const int w = static_cast<int>(draw.uniform() * o.views) % o.views;
            if (w != v)
                edges.insert(std::minmax(v, w));
        }
    }
    // The rms angle is shared by three axes, hence the root of 3: 1 degree gives about 0.0101 rad
    // per axis.
    const double sigma = o.rotationNoiseDegrees * 3.141592653589793 / 180.0 / std::sqrt(3.0);
    for (const auto& e : edges) {
        // Either order of the two views.
        const bool swap = draw.uniform() < 0.5;
        const int i = swap ? e.second : e.first, j = swap ? e.first : e.second;
        DozuViD::RelativePose p;
        p.firstView = static_cast<std::uint32_t>(i);
        p.secondView = static_cast<std::uint32_t>(j);
        const Eigen::Matrix3d& Ri = g.rotations[static_cast<std::size_t>(i)];
        const Eigen::Matrix3d& Rj = g.rotations[static_cast<std::size_t>(j)];
        // With x = R (X - C) for each view, going from i to j takes Rj Ri^T and Rj (Ci - Cj). Only
        // the direction of the latter is kept.
        p.rotation = Rj * Ri.transpose();
        p.translation = (Rj * (g.centres[static_cast<std::size_t>(i)] - g.centres[static_cast<std::size_t>(j)])).normalized();
        p.weight = static_cast<float>(std::floor(draw.uniform(50.0, 500.0)));
        // The two faults are drawn independently, so a pair can have both. Only a wrong rotation
        // changes the weight.
        const bool wrongRotation = draw.uniform() < o.rotationOutliers;
        const bool wrongDirection = draw.uniform() < o.directionOutliers;
        if (wrongRotation) {
            p.rotation = draw.rotation(3.14159);
            p.weight = static_cast<float>(std::floor(draw.uniform(0.5, 1.0) * o.outlierWeight));
        }
        else if (sigma > 0.0)
            p.rotation = draw.smallRotation(sigma) * p.rotation;
        if (wrongDirection)
            p.translation = draw.gaussian3(1.0).normalized();
        g.pairs.push_back(p);
        g.wrongRotation.push_back(wrongRotation);
        g.wrongDirection.push_back(wrongDirection);
    }
    return g;
}

RotationErrors rotationErrors(const DozuViD::Rotations& estimated, const DozuViD::Rotations& truth)
{
    // Estimated R_v ~ true R_v G: G from the chordal mean of R_v^T E_v.
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    for (std::size_t v = 0; v < truth.size(); ++v)
        sum += truth[v].transpose() * estimated[v];
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(sum, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d G = svd.matrixU() * svd.matrixV().transpose();
    // The product of the SVD factors may be a reflection. Flipping the direction of the smallest
    // singular value, which comes last, gives the closest proper rotation.
    if (G.determinant() < 0.0) {
        Eigen::Matrix3d D = Eigen::Matrix3d::Identity();
        D(2, 2) = -1.0;
        G = svd.matrixU() * D * svd.matrixV().transpose();
    }
    std::vector<double> angles;
    for (std::size_t v = 0; v < truth.size(); ++v)
        angles.push_back(VeskTest::rotationErrorDegrees(estimated[v], truth[v] * G));
    RotationErrors r;
    for (const double a : angles)
        r.beyond5 += a > 5.0;
    r.max = *std::max_element(angles.begin(), angles.end());
    // For an even count this is the upper of the two middle values: index 15 of 30.
    std::nth_element(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(angles.size() / 2), angles.end());
    r.median = angles[angles.size() / 2];
    return r;
}

CentreErrors centreErrors(const DozuViD::Positions& estimated, const DozuViD::Positions& truth)
{
    const Eigen::Index n = static_cast<Eigen::Index>(truth.size());
    Eigen::MatrixXd data(6, n);
    double size = 0.0;
    for (Eigen::Index v = 0; v < n; ++v) {
        // Truth goes in the upper three rows and the estimate in the lower three; the resulting
        // matrix is applied below to carry estimates onto the truth.
        data.block<3, 1>(0, v) = truth[static_cast<std::size_t>(v)];
        data.block<3, 1>(3, v) = estimated[static_cast<std::size_t>(v)];
        for (Eigen::Index w = 0; w < n; ++w)
            size = std::max(size, (truth[static_cast<std::size_t>(v)] - truth[static_cast<std::size_t>(w)]).norm());
    }
    VeskCore::Absolute absolute(true);
    absolute.compute(data);
    const Eigen::Matrix4d S = absolute.getMatrix();
    std::vector<double> errors;
    for (Eigen::Index v = 0; v < n; ++v) {
        const Eigen::Vector3d moved = S.block<3, 3>(0, 0) * estimated[static_cast<std::size_t>(v)] + S.block<3, 1>(0, 3);
        // Dividing by the scene size makes the error independent of scale, which requires at least
        // two distinct true centres.
        errors.push_back((moved - truth[static_cast<std::size_t>(v)]).norm() / size);
    }
    CentreErrors c;
    c.max = *std::max_element(errors.begin(), errors.end());
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    c.median = errors[errors.size() / 2];
    return c;
}

} // namespace GlobalTest
