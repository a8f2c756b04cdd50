// Hidden-point-removal visibility on a sphere (against Open3D's operator),
// and normals on planes, spheres and a box (beside Open3D's estimate).
#include "CloudTestSupport.h"

#include "VeskBramor/PointCloudVisibility.h"
#include "VeskBramor/SmoothNormalEstimator.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <omp.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

using namespace CloudTest;
using VeskBramor::PointCloudVisibility;
using VeskBramor::SmoothNormalEstimator;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// Writes the points as "x y z" lines.
void writeXyz(const std::string& path, const Eigen::Matrix3Xd& points)
{
    std::ofstream out(path);
    // Seventeen significant digits bring a double back exactly, so np.loadtxt reads the same
    // coordinates the C++ side works with.
    out.precision(17);
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        out << points(0, i) << ' ' << points(1, i) << ' ' << points(2, i) << '\n';
}

// Indices Open3D's hidden_point_removal keeps for a camera at `eye`.
std::set<int> open3dVisible(const std::string& python, const std::string& file, const Eigen::Vector3d& eye, double radius)
{
    std::ostringstream cmd;
    // The eye and radius go into the command as decimal text, so they need the same 17 digits as
    // the point file.
    cmd.precision(17);
    cmd << python << " -c \"import numpy as np, open3d as o3d; p = np.loadtxt('" << file
        << "'); c = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p)); _, idx = c.hidden_point_removal(["
        << eye.x() << ',' << eye.y() << ',' << eye.z() << "], " << radius << "); print(' '.join(map(str, sorted(idx))))\"";
    int status = 0;
    const std::string out = VeskTest::runCommand(cmd.str(), status);
    std::set<int> result;
    // A failed command gives an empty set, which the caller must reject itself before it compares
    // anything.
    if (status != 0)
        return result;
    // Reads the last line, so messages printed earlier do not matter. The search starts at size -
    // 2 to step over the final newline: for "warn\n3 5\n" (9 characters) it finds index 4 and
    // parses "3 5". With no earlier newline, npos + 1 wraps to 0 and the whole output is parsed.
    std::istringstream in(out.substr(out.find_last_of('\n', out.size() - 2) + 1));
    for (int i; in >> i;)
        result.insert(i);
    return result;
}

// Angle between two lines rather than two directions: the absolute cosine makes n and -n equal, so
// results lie in 0 to 90 degrees. Rounding can push the dot product of unit vectors just above 1,
// where acos gives NaN, hence the min.
double angleDegrees(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const double c = std::abs(a.normalized().dot(b.normalized()));
    return std::acos(std::min(1.0, c)) * 180.0 / M_PI;
}

// Column i of normals is the analytic normal of column i of points. The name also forms the
// exchange file's name and selects the tolerance in the test.
struct Shape {
    const char* name;
    Eigen::Matrix3Xd points;
    Eigen::Matrix3Xd normals;
};

std::vector<Shape> shapes()
{
    // The plane and the box draw from this one generator in turn, so changing the number of draws
    // for the plane also changes the box's points.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Shape> out;
    {
        Shape plane{"plane", Eigen::Matrix3Xd(3, 2000), Eigen::Matrix3Xd(3, 2000)};
        const Eigen::Vector3d n = Eigen::Vector3d(0.3, -0.2, 1.0).normalized();
        // n, a and b are orthonormal, so the points fill a 6 by 6 square centred on (2, 1, 5) and
        // leave the plane by no more than rounding.
        const Eigen::Vector3d a = n.unitOrthogonal(), b = n.cross(a);
        for (int i = 0; i < 2000; ++i) {
            plane.points.col(i) = Eigen::Vector3d(2, 1, 5) + 3 * u(random) * a + 3 * u(random) * b;
            plane.normals.col(i) = n;
        }
        out.push_back(plane);
    }
    {
        Shape sphere{"sphere", spherePoints(3000, 2.0), Eigen::Matrix3Xd()};
        // For a sphere of radius 2 about the origin, a point divided by its radius is the unit
        // outward normal.
        sphere.normals = sphere.points / 2.0;
        out.push_back(sphere);
    }
    {
        // Box faces, points kept away from the edges where the plane of a
        // neighbourhood is ambiguous.
        Shape box{"box", Eigen::Matrix3Xd(3, 6 * 600), Eigen::Matrix3Xd(3, 6 * 600)};
        int k = 0;
        for (int face = 0; face < 6; ++face) {
            // Two consecutive faces share an axis, the even one on the negative side. Face 3, for
            // example, has axis 1 and side +1, which is the face y = 1.
            const int axis = face / 2;
            const double side = face % 2 ? 1.0 : -1.0;
            for (int i = 0; i < 600; ++i, ++k) {
                Eigen::Vector3d p(0.8 * u(random), 0.8 * u(random), 0.8 * u(random));
                // Three coordinates are drawn and the one along the face's axis is then
                // overwritten, which leaves the other two within 0.8 of the face centre.
                p(axis) = side;
                box.points.col(k) = p;
                box.normals.col(k) = Eigen::Vector3d::Unit(axis) * side;
            }
        }
        out.push_back(box);
    }
    return out;
}

} // namespace

TEST(PointCloudVisibility, SphereShowsItsFrontCapToEachCamera)
{
    VeskTest::LogCapture log;
    const Eigen::Matrix3Xd sphere = spherePoints(2000);
    const Eigen::Vector3d eyes[2] = {{0, 0, 5}, {4, 0, 0}};
    std::vector<Eigen::MatrixXd> cameras;
    for (const Eigen::Vector3d& eye : eyes)
        cameras.push_back(lookAt(eye, Eigen::Vector3d::Zero())->getProjectionMatrix());
    const auto lists = PointCloudVisibility::compute(cameras, sphere);
    // One list per point, holding indices of the cameras that see it. The loops below index it up
    // to 2000, so a wrong size has to end the test here.
    ASSERT_EQ(lists.size(), 2000u);
    // Camera c sees point p when p . (p - c) < 0, the cap p . c > 1. The
    // operator also keeps points a few degrees beyond the horizon of a
    // sampled sphere (Open3D's keeps the same ones).
    int agree = 0, total = 0;
    for (int i = 0; i < 2000; ++i) {
        for (int c = 0; c < 2; ++c) {
            const bool seen = std::find(lists[i].begin(), lists[i].end(), c) != lists[i].end();
            const double cosine = sphere.col(i).dot(eyes[c]);
            // Leaves a margin around the horizon. For the eye at z = 5 the exact cap is z > 0.2
            // and the points that must be seen have z > 0.26; for the eye at x = 4 the limits are
            // 0.25 and 0.325.
            if (cosine > 1.3) {
                EXPECT_TRUE(seen) << i;
            }
            // Counts matches in both directions, seen inside the cap and unseen outside it, so a
            // result that marks everything visible fails the 90 percent limit below.
            agree += seen == (cosine > 1.0);
            ++total;
        }
        EXPECT_TRUE(std::is_sorted(lists[i].begin(), lists[i].end()));
    }
    EXPECT_GT(agree, 0.9 * total);
    // The log numbers unnamed cameras from 1, so the camera with index 1 appears as 2.
    EXPECT_TRUE(log.contains("Computing visibility for camera 2..."));

    const std::string python = VeskTest::open3dPython();
    // The skip returns from the test, but the geometric checks above have already run and their
    // failures still count.
    if (python.empty())
        GTEST_SKIP() << "python3 with open3d is not available";
    VeskTest::TempFolder dir("hpr");
    writeXyz(dir.path("sphere.xyz"), sphere);
    for (int c = 0; c < 2; ++c) {
        // The flip radius is scaled by the distance to the farthest point, almost 6 for the eye at
        // z = 5, giving a radius near 6000. Hidden point removal keeps more points as this radius
        // grows, so the factor affects the comparison.
        const double reach = (sphere.colwise() - eyes[c]).colwise().norm().maxCoeff();
        const std::set<int> theirs = open3dVisible(python, dir.path("sphere.xyz"), eyes[c], 1000 * reach);
        ASSERT_FALSE(theirs.empty());
        std::set<int> ours;
        for (int i = 0; i < 2000; ++i)
            if (std::find(lists[i].begin(), lists[i].end(), c) != lists[i].end())
                ours.insert(i);
        int common = 0;
        for (int i : ours)
            common += theirs.count(i) ? 1 : 0;
        // Shared points over the union, where the union is both sizes less the common part. With
        // 800 and 790 points and 785 in common this is 785 / 805 = 0.975, which would fail.
        const double jaccard = static_cast<double>(common) / static_cast<double>(ours.size() + theirs.size() - common);
        std::printf("camera %d: ours %zu, Open3D %zu, common %d (Jaccard %.3f)\n", c, ours.size(), theirs.size(), common,
                    jaccard);
        EXPECT_GT(jaccard, 0.98);
    }
}

TEST(PointCloudVisibility, InvalidInputAndPointsBehind)
{
    VeskTest::LogCapture log;
    const std::vector<Eigen::MatrixXd> one = {lookAt({0, 0, 5}, {0, 0, 0})->getProjectionMatrix()};
    // Two rows instead of three, and three rows without columns, are both refused with an empty
    // result and one message each, hence the count of 2.
    EXPECT_TRUE(PointCloudVisibility::compute(one, Eigen::MatrixXd::Zero(2, 5)).empty());
    EXPECT_TRUE(PointCloudVisibility::compute(one, Eigen::MatrixXd::Zero(3, 0)).empty());
    EXPECT_EQ(log.count("PointCloudVisibility::compute - Invalid vertices."), 2);
    std::vector<Eigen::MatrixXd> bad = one;
    // A 3x3 matrix is no 3x4 projection. One such entry stops the computation for the valid camera
    // as well, yet the result still has one list per point.
    bad.push_back(Eigen::MatrixXd::Identity(3, 3));
    const auto lists = PointCloudVisibility::compute(bad, spherePoints(50));
    EXPECT_EQ(lists.size(), 50u);
    EXPECT_TRUE(log.contains("PointCloudVisibility::compute - Invalid cameras."));
    EXPECT_FALSE(log.contains("Computing visibility for camera"));
    // Every point behind the camera.
    Eigen::Matrix3Xd behind = spherePoints(50);
    // Moves the sphere to z between 9 and 11, while the camera sits at z = 5 and looks down
    // towards the origin.
    behind.row(2).array() += 10.0;
    for (const auto& list : PointCloudVisibility::compute(one, behind))
        EXPECT_TRUE(list.empty());
}

TEST(StereoPointCloudVisibility, ComputeVisibilityKeepsSeenPointsOnly)
{
    VeskTest::LogCapture log;
    StereoPointCloud cloud;
    cloud.positions() = spherePoints(1500);
    // Normals are left empty while colours match the positions. Removing points must shrink the
    // colours along with them and accept the missing normals.
    cloud.normals().resize(3, 0);
    cloud.colors() = StereoPointCloud::Matrix3Xb::Constant(3, 1500, 3);
    cloud.cameras() = {lookAt({0, 0, 5}, {0, 0, 0}), lookAt({0, 0, -5}, {0, 0, 0}), lookAt({5, 0, 0}, {0, 0, 0})};
    cloud.cameras()[0]->setName("front");
    cloud.densificationPositions() = spherePoints(200, 1.02);
    cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Zero(3, 200);
    // With true, points that no camera sees are removed, so indices into the cloud change and the
    // count has to be read again afterwards. The calls with false further down keep the points in
    // place.
    cloud.computeVisibility(true);
    EXPECT_TRUE(log.contains("Computing visibility for camera front"));
    EXPECT_TRUE(log.contains("Visibility computation done."));
    const Eigen::Index n = cloud.positions().cols();
    EXPECT_GT(n, 800);
    EXPECT_LT(n, 1500); // the band at -x is seen by no camera
    EXPECT_EQ(cloud.normals().cols(), 0);
    EXPECT_EQ(cloud.colors().cols(), n);
    ASSERT_EQ(cloud.visibility().size(), static_cast<std::size_t>(n));
    for (const auto& list : cloud.visibility()) {
        ASSERT_FALSE(list.empty());
        for (std::size_t e = 0; e < list.size(); ++e) {
            EXPECT_LT(list[e].camera, 3);
            EXPECT_EQ(list[e].weight, 255);
            // Strictly rising camera indices mean that no camera is listed twice for a point.
            if (e > 0) {
                EXPECT_LT(list[e - 1].camera, list[e].camera);
            }
        }
    }
    EXPECT_TRUE(cloud.hasVisibility());
    EXPECT_EQ(cloud.getNumDensificationPoints(), 200u);
    // Parents index the cloud's positions, so they must stay below the reduced count n and not
    // just below the original 1500.
    for (std::int32_t p : cloud.densificationParents())
        EXPECT_LT(p, n);
}

TEST(StereoPointCloudVisibility, FewPointsInFrontAndNearerOfTwoOnARay)
{
    // Four points in front of the camera give no entry.
    StereoPointCloud four;
    four.positions() = StereoPointCloud::Matrix3Xd::Zero(3, 4);
    four.positions().row(0) << -0.1, 0.1, 0, 0;
    four.positions().row(1) << 0, 0, -0.1, 0.1;
    four.cameras() = {lookAt({0, 0, 5}, {0, 0, 0})};
    four.computeVisibility(false);
    for (const auto& list : four.visibility())
        EXPECT_TRUE(list.empty());

    // On one ray from the centre only the nearer point is seen.
    StereoPointCloud ray;
    ray.positions() = spherePoints(300);
    // Seen from z = 5 these two points lie 4 and 4.5 away on the same line. The other sphere
    // points remain, so there are enough points for the operator to work.
    ray.positions().col(0) << 0, 0, 1.0;
    ray.positions().col(1) << 0, 0, 0.5;
    ray.cameras() = {lookAt({0, 0, 5}, {0, 0, 0})};
    ray.computeVisibility(false);
    EXPECT_EQ(ray.visibility()[0].size(), 1u);
    EXPECT_TRUE(ray.visibility()[1].empty());
}

TEST(StereoPointCloudVisibility, VolumeNeedsVisibility)
{
    VeskTest::LogCapture log;
    StereoPointCloud cloud;
    cloud.positions() = spherePoints(100);
    // A hundred empty lists match the number of points but hold no entry, and that does not count
    // as valid visibility.
    cloud.visibility().resize(100);
    // Recognisable contents for the output arguments: after the refused call they must still be
    // one column and three indices.
    Eigen::MatrixXd vertices = Eigen::MatrixXd::Ones(3, 1);
    Eigen::VectorXi triangles = Eigen::VectorXi::Ones(3);
    EXPECT_EQ(cloud.computeVolume(vertices, triangles, false, 200000), 0.0);
    EXPECT_TRUE(log.contains("Trying to call the method on a mesh without a valid visibility"));
    EXPECT_EQ(vertices.cols(), 1);
    EXPECT_EQ(triangles.size(), 3);
}

TEST(StereoPointCloudVisibility, VolumeOfASeenSphere)
{
    StereoPointCloud cloud;
    cloud.positions() = spherePoints(3000);
    // A camera at distance 4 sees the cap where its axis coordinate exceeds 0.25. The largest
    // coordinate of a unit vector is at least 0.577 in magnitude, so these six caps cover the
    // whole sphere.
    const Eigen::Vector3d eyes[6] = {{0, 0, 4}, {0, 0, -4}, {4, 0, 0}, {-4, 0, 0}, {0, 4, 0}, {0, -4, 0}};
    for (const Eigen::Vector3d& eye : eyes)
        cloud.cameras().push_back(lookAt(eye, Eigen::Vector3d::Zero(), 300));
    cloud.computeVisibility(false);
    ASSERT_TRUE(cloud.hasVisibility());
    Eigen::MatrixXd vertices;
    Eigen::VectorXi triangles;
    const double volume = cloud.computeVolume(vertices, triangles, false, 200000);
    // The unit sphere's volume is about 4.19, so the 10 percent tolerance accepts roughly 3.77 to
    // 4.61.
    EXPECT_NEAR(volume, 4.0 / 3.0 * M_PI, 0.1 * 4.0 / 3.0 * M_PI);
    EXPECT_GT(vertices.cols(), 1000);
    // Triangles come as a flat list with three vertex indices each, and the largest index must
    // address an existing vertex column.
    EXPECT_EQ(triangles.size() % 3, 0);
    EXPECT_LT(triangles.maxCoeff(), vertices.cols());
}

TEST(SmoothNormalEstimator, ShapesAgainstAnalyticNormals)
{
    const std::string python = VeskTest::open3dPython();
    VeskTest::TempFolder dir("normals");
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        SmoothNormalEstimator estimator{Eigen::MatrixXd(shape.points)};
        // Thirty neighbours, the same number the Open3D command below asks for, so that the two
        // printed errors are comparable.
        estimator.estimate(0, 30);
        const auto& normals = estimator.getNormals();
        ASSERT_EQ(normals.cols(), shape.points.cols());
        double sum = 0, worst = 0;
        for (Eigen::Index i = 0; i < normals.cols(); ++i) {
            // The comparison ignores sign, so this test says nothing about which way the normals
            // point.
            const double a = angleDegrees(normals.col(i).cast<double>(), shape.normals.col(i));
            sum += a;
            worst = std::max(worst, a);
            EXPECT_NEAR(normals.col(i).norm(), 1.0f, 1e-5f);
        }
        const double mean = sum / static_cast<double>(normals.cols());
        // Open3D's figure is printed for comparison and never checked against ours. A command that
        // fails does fail the test, though.
        std::string peer = "not run";
        if (!python.empty()) {
            const std::string file = dir.path(std::string(shape.name) + ".xyz");
            writeXyz(file, shape.points);
            int status = 0;
            const std::string out = VeskTest::runCommand(
                python + " -c \"import numpy as np, open3d as o3d; p = np.loadtxt('" + file +
                    "'); c = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p)); "
                    "c.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(30)); np.savetxt('" +
                    file + ".n', np.asarray(c.normals))\"",
                status);
            ASSERT_EQ(status, 0) << out;
            std::ifstream in(file + ".n");
            double theirs = 0;
            for (Eigen::Index i = 0; i < shape.points.cols(); ++i) {
                Eigen::Vector3d n;
                in >> n.x() >> n.y() >> n.z();
                theirs += angleDegrees(n, shape.normals.col(i));
            }
            char text[64];
            std::snprintf(text, sizeof text, "%.4f", theirs / static_cast<double>(shape.points.cols()));
            peer = text;
        }
        std::printf("%s: mean angular error %.4f deg (worst %.3f), Open3D %s deg\n", shape.name, mean, worst,
                    peer.c_str());
        // Neighbourhoods across the box's edges tilt a few normals there.
        const std::string name = shape.name;
        // The plane's points carry no noise, so its normals must be nearly exact. The sphere's
        // curvature bends each neighbourhood away from a plane, and the box has its edges, so
        // these get one degree.
        EXPECT_LT(mean, name == "plane" ? 0.01 : 1.0);
    }
}

TEST(SmoothNormalEstimator, SameNormalsForAnyThreadCountAndFrame)
{
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.02);
    Eigen::MatrixXd points = spherePoints(1500);
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        points.col(i) *= 1.0 + noise(random);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // The OpenMP thread count outlives this test, so it is saved here and put back once both
        // runs are done.
        const int threads = omp_get_max_threads();
        omp_set_num_threads(1);
        SmoothNormalEstimator one(points);
        one.estimate(mode, 20);
        // At least four threads are requested, so that a machine with a single core also takes the
        // parallel path.
        omp_set_num_threads(std::max(threads, 4));
        SmoothNormalEstimator many(points);
        many.estimate(mode, 20);
        omp_set_num_threads(threads);
        // Exact equality is intended: how the work is split among threads must not alter even the
        // last bit.
        EXPECT_EQ(one.getNormals(), many.getNormals());
        // Moved and scaled input: the same normals up to rounding.
        SmoothNormalEstimator moved(Eigen::MatrixXd((points * 7.0).colwise() + Eigen::Vector3d(100, -3, 2)));
        moved.estimate(mode, 20);
        // Magnitudes are compared component by component, since a normal may come out with the
        // opposite sign in the moved frame.
        EXPECT_LT((moved.getNormals().cwiseAbs() - one.getNormals().cwiseAbs()).cwiseAbs().maxCoeff(), 1e-3f);
    }
}

TEST(SmoothNormalEstimator, SmallSetsAndNeighbourCounts)
{
    SmoothNormalEstimator two(Eigen::MatrixXd::Random(3, 2));
    // Two points do not determine a plane, so their normals are expected to stay zero instead of
    // being arbitrary or NaN.
    two.estimate(0, 30);
    EXPECT_TRUE(two.getNormals().isZero());
    SmoothNormalEstimator none(Eigen::MatrixXd(3, 0));
    none.estimate(0, 30);
    EXPECT_EQ(none.getNormals().cols(), 0);
    // Four points of a plane: k of 10 is cut to 3, all on the plane.
    Eigen::MatrixXd square(3, 4);
    // Eigen fills row by row: x is 0 1 0 1, y is 0 0 1 1 and z is 0, the corners of a unit square
    // whose normal is plus or minus the z axis.
    square << 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0;
    SmoothNormalEstimator plane(square);
    plane.estimate(0, 10);
    for (Eigen::Index i = 0; i < 4; ++i)
        EXPECT_NEAR(std::abs(plane.getNormals()(2, i)), 1.0f, 1e-5f);
}

TEST(StereoPointCloudAttributes, NormalsTurnTowardsTheirCameras)
{
    VeskTest::LogCapture log;
    StereoPointCloud cloud;
    cloud.positions() = spherePoints(2000);
    for (const Eigen::Vector3d& eye : {Eigen::Vector3d(0, 0, 4), Eigen::Vector3d(0, 0, -4), Eigen::Vector3d(4, 0, 0),
                                       Eigen::Vector3d(-4, 0, 0)})
        cloud.cameras().push_back(lookAt(eye, Eigen::Vector3d::Zero(), 300));
    // Visibility has to come first, because the normals are turned by the cameras that see each
    // point. Points near the y poles are seen by none of the four cameras and are removed here.
    cloud.computeVisibility(true);
    cloud.computeNormals(-1);
    EXPECT_TRUE(log.contains("Computing normals..."));
    ASSERT_EQ(cloud.normals().cols(), cloud.positions().cols());
    // Points whose cameras all see their outer side clearly point outwards;
    // a camera near a point's horizon may tie the vote, and the point then
    // keeps the estimated sign.
    int outward = 0;
    for (Eigen::Index i = 0; i < cloud.positions().cols(); ++i) {
        EXPECT_FALSE(cloud.visibility()[static_cast<std::size_t>(i)].empty()) << i;
        // Stays true when each camera in the list sees the point with p . c above 1.1, a little
        // inside the horizon at 1. For a camera at distance 4 that means an axis coordinate above
        // 0.275.
        bool front = true;
        for (const Entry& e : cloud.visibility()[static_cast<std::size_t>(i)])
            front = front && cloud.positions().col(i).dot(Eigen::Vector3d(cloud.cameras()[e.camera]->getCenter())) > 1.1;
        // On a sphere about the origin the position is itself the outward direction, so a positive
        // product means an outward normal.
        const double along = cloud.normals().col(i).cast<double>().dot(cloud.positions().col(i));
        const bool out = along > 0;
        if (front) {
            EXPECT_TRUE(out) << i << " " << along;
        }
        outward += out;
    }
    EXPECT_GT(outward, 0.8 * cloud.positions().cols());

    // Without cameras nothing changes.
    StereoPointCloud bare;
    bare.positions() = spherePoints(10);
    bare.normals() = StereoPointCloud::Matrix3Xf::Constant(3, 10, 0.5f);
    bare.visibility().resize(10);
    bare.computeNormals(-1);
    bare.computeColors();
    EXPECT_EQ(bare.normals()(0, 0), 0.5f);
    // computeNormals and computeColors each refuse once. The capture also covers the first cloud,
    // so the count shows that its calls raised no such warning.
    EXPECT_EQ(log.count("Trying to call the method on a mesh without a valid visibility"), 2);
}
