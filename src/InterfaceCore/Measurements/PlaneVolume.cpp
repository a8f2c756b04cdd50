/*
 * Measures the volume between points and a plane by building a closed surface over both, and
 * separately prepares a light outline of the same region. The volume path thins the points, keeps
 * those above the plane, pairs each with its projection, surrounds the set with virtual cameras
 * and lets the reconstructor extract and measure the surface. Column order links these steps,
 * because the vertex map is decoded from it at the end. The outline needs no reconstruction, only
 * a planar hull.
 */
#include "InterfaceCore/Measurements/PlaneVolume.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <random>

#include "VeskBramor/PointCloudVisibility.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/ConvexHull2D.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "edge-preserving-meshing/Reconstructor.h"

PlaneVolume::Result PlaneVolume::compute(const Input& input)
{
    Result result;
    try {
        // The subsampled points and, for each, its column in the input.
        VeskCore::EigenKdTree reducer(input.points);
        reducer.subsample(kPointBudget, 1024);
        const Eigen::MatrixXd& X = reducer.getPoints();
        std::vector<std::uint64_t> orig = reducer.getIndices();
        // Without one index per remaining point the list cannot be used for lookup, so each point
        // is taken to stand at its own column.
        if (orig.size() != static_cast<std::size_t>(X.cols())) {
            orig.resize(static_cast<std::size_t>(X.cols()));
            std::iota(orig.begin(), orig.end(), std::uint64_t{0});
        }

        std::vector<int> idx;
        const Eigen::MatrixXd Q = VeskCore::Math::projectToPlane(input.plane, X, true, idx);
        const Eigen::Index K = static_cast<Eigen::Index>(idx.size());
        // This counts points of the subsample, so for a thinned input it is lower than the number
        // of input points above the plane.
        result.pointsAbove = idx.size();

        // Starting from 0 means points below the plane never lower the height; a set wholly on or
        // below it keeps 0 and leaves with volume -1.
        double hmax = 0;
        for (Eigen::Index j = 0; j < X.cols(); ++j)
            hmax = std::max(hmax, VeskCore::Math::signedDistanceToPlane(input.plane, X.col(j).head<3>()));
        if (hmax <= 0 || K == 0) {
            result.message = "No point lies above the plane";
            VeskCore::logLine(result.message);
            return result;
        }

        // The projections are jittered off the plane so that the
        // tetrahedralization sees points in general position.
        std::mt19937 random(12345);
        // The fixed seed makes repeated runs draw the same jitter. Each coordinate moves by 0 to
        // 0.00001: a draw of 32767 gives the full 0.00001.
        std::uniform_int_distribution<int> draw(0, 32767);
        // The first K columns are the points and the next K their projections, in the same order.
        // With K = 3, column 1 is a point and column 4 its projection.
        Eigen::MatrixXd E(3, 2 * K);
        for (Eigen::Index j = 0; j < K; ++j) {
            E.col(j) = X.col(idx[static_cast<std::size_t>(j)]).head<3>();
            for (int r = 0; r < 3; ++r)
                E(r, K + j) = Q(r, j) + draw(random) / 32767.0 * 0.00001;
        }

        Eigen::MatrixXd intrinsics(3, 3);
        intrinsics << 3000, 0, 1000, 0, 3000, 1000, 0, 0, 1;
        // A count below 1 becomes 1, which avoids dividing by zero. With 4, half is 2 and i runs
        // from -2 to 2, so offsets span -0.5 to 0.5 of the side and each side of the plane gets 5
        // x 5 cameras.
        const int g = std::max(1, input.gridCount);
        const int half = g / 2;
        // The cameras stand at least half the plane's side away: closer ones
        // over a flat region see its walls through the inside and carve it
        // away.
        const double standOff = std::max(hmax, 0.5 * std::max(input.width, input.height));
        std::vector<Eigen::MatrixXd> cameras;
        std::vector<Eigen::Vector3d> centres;
        for (int side = 0; side < 2; ++side)
            for (int i = -half; i <= half; ++i)
                for (int j = -half; j <= half; ++j) {
                    // Width is laid along vAxis and height along uAxis; swapping them would
                    // misplace the cameras over a region that is not square.
                    const Eigen::Vector3d lateral = input.origin + (double(i) / g) * input.width * input.vAxis +
                                                    (double(j) / g) * input.height * input.uAxis;
                    const Eigen::Vector3d eye =
                        side == 0 ? Eigen::Vector3d(lateral + 2 * standOff * input.normal)
                                  : Eigen::Vector3d(lateral - standOff * input.normal);
                    // The target lies straight along the normal from the eye, so the cameras look
                    // square onto the plane in parallel, not towards a common centre.
                    const Eigen::Vector3d target = side == 0 ? Eigen::Vector3d(eye - input.normal)
                                                             : Eigen::Vector3d(eye + input.normal);
                    cameras.push_back(VeskCore::CvUtils::lookAtCamera(intrinsics, target, eye, input.vAxis));
                    centres.push_back(eye);
                }
        // Column c must be the centre of cameras[c], since the visibility computed from the
        // cameras is passed on together with these centres.
        Eigen::MatrixXd centreMatrix(3, static_cast<Eigen::Index>(centres.size()));
        for (std::size_t c = 0; c < centres.size(); ++c)
            centreMatrix.col(static_cast<Eigen::Index>(c)) = centres[c];

        const std::vector<std::vector<std::uint16_t>> visibility = VeskBramor::PointCloudVisibility::compute(cameras, E);

        VeskQuillon::ParameterCurve parameters;
        parameters.visibilityWeight = 1.0;
        parameters.qualityWeights = Eigen::MatrixXd::Zero(2, 3);
        parameters.qualityWeights(0, 1) = 0.15;
        parameters.qualityWeights(1, 1) = 1.0;
        // The projections lie within the jitter of one plane: qhull merges
        // their nearly flat facets for minutes; the exact triangulation
        // takes them as they are, whatever their number.
        parameters.parallelTriangulation = true;
        parameters.parallelTriangulationMinPoints = 0;
        // The reconstructor gets the same E the visibility was computed on, jitter included, so
        // its point numbers refer to columns of E.
        VeskQuillon::Reconstructor reconstructor(parameters, E, centreMatrix, visibility);
        reconstructor.extractSurface();
        result.vertices = reconstructor.getVertices();
        const Eigen::MatrixXi& t = reconstructor.getTriangles();
        result.triangles.resize(static_cast<std::size_t>(t.size()));
        for (Eigen::Index j = 0; j < t.cols(); ++j)
            for (int r = 0; r < 3; ++r)
                result.triangles[static_cast<std::size_t>(3 * j + r)] = t(r, j);
        // A point number is traced back through idx to the subsample and through orig to the
        // input. With K = 3, number 1 gives orig[idx[1]], 4 gives kPlanePoint and 7 stays 7.
        for (std::int32_t e : reconstructor.getGoodPoints()) {
            if (e >= 0 && e < K)
                result.vertexMap.push_back(
                    static_cast<std::int32_t>(orig[static_cast<std::size_t>(idx[static_cast<std::size_t>(e)])]));
            else if (e >= K && e < 2 * K)
                result.vertexMap.push_back(kPlanePoint);
            else
                result.vertexMap.push_back(e);
        }
        result.volume = reconstructor.getVolume();
        // Written as a negated test so that a NaN volume also gets the message.
        if (!(result.volume > 0))
            result.message = "The reconstruction encloses no volume";
    } catch (const std::exception& error) {
        VeskCore::logLine("*** ERROR *** - ", error.what());
        // Results filled in before the exception are dropped, so the caller sees volume -1 and no
        // partial surface.
        result = Result();
        result.message = error.what();
    }
    return result;
}

PlaneVolume::Outline PlaneVolume::outline(const Eigen::MatrixXd& points, const Eigen::Vector4d& plane)
{
    Outline out;
    if (points.rows() != 3 || points.cols() == 0)
        return out;
    out.centre = points.rowwise().mean();
    // The lower bound keeps the later division defined when all points coincide.
    out.scale = std::max((points.colwise() - out.centre).cwiseAbs().maxCoeff(), 2.220446049250313e-16);
    const Eigen::Vector3d n = plane.head<3>();
    // u and v span the plane and serve only to flatten the points for the hull.
    const Eigen::Vector3d u = n.unitOrthogonal(), v = n.cross(u);
    std::vector<Eigen::Index> above;
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        if (n.dot(points.col(i)) + plane(3) > 0)
            above.push_back(i);
    // No polygon can be formed from fewer points; centre and scale are already set, but top and
    // base stay empty.
    if (above.size() < 3)
        return out;
    Eigen::MatrixXd flat(static_cast<Eigen::Index>(above.size()), 2);
    for (std::size_t k = 0; k < above.size(); ++k) {
        const Eigen::Vector3d p = points.col(above[k]);
        flat.row(static_cast<Eigen::Index>(k)) << u.dot(p), v.dot(p);
    }
    const VeskCore::ConvexHull2D hull(flat, false);
    // A hull index is a row of flat, so it goes through above to reach the column in points.
    for (Eigen::Index h : hull.indices()) {
        const Eigen::Vector3d p = points.col(above[static_cast<std::size_t>(h)]);
        // This needs a unit normal. For the plane (0, 0, 1, -2) and the point (3, 4, 7) the
        // distance is 5 and the foot (3, 4, 2).
        const Eigen::Vector3d foot = p - (n.dot(p) + plane(3)) * n;
        // Both corners are pushed in the same pass with the same centre and scale, which keeps
        // them paired; multiplying by scale and adding centre restores the position.
        out.top.push_back((p - out.centre) / out.scale);
        out.base.push_back((foot - out.centre) / out.scale);
    }
    return out;
}
