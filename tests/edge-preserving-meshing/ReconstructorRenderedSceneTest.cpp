// The object-ring scene's true surfaces, resampled to a noisy cloud that its
// own cameras see, meshed and measured against that truth.
#include "edge-preserving-meshing/Reconstructor.h"

#include "VeskCore/Utils/PlyFileReader.h"

#include "support/MeshShapes.h"
#include "support/RenderedScene.h"
#include "support/SceneRender.h"
#include "support/SyntheticDataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace VeskQuillon;

namespace {

Eigen::Vector3d corner(const Eigen::MatrixXd& v, const Eigen::MatrixXi& t, Eigen::Index f, int k)
{
    return v.col(t(k, f));
}

// `count` points uniform over the area of the triangles, each with its
// triangle's unit normal.
void sampleSurface(const Eigen::MatrixXd& v, const Eigen::MatrixXi& t, int count, VeskTest::SyntheticRandom& random,
                   std::vector<Eigen::Vector3d>& points, std::vector<Eigen::Vector3d>& normals)
{
    // Running sum of triangle areas, so that a uniform draw picks triangles in proportion to area.
    // With areas 1 and 3 the sums are 1 and 4; a draw of 0.5 * 4 = 2 lands in the second. The mesh
    // needs at least one triangle.
    std::vector<double> cumulative(std::size_t(t.cols()));
    double total = 0.0;
    for (Eigen::Index f = 0; f < t.cols(); ++f) {
        total += 0.5 * (corner(v, t, f, 1) - corner(v, t, f, 0)).cross(corner(v, t, f, 2) - corner(v, t, f, 0)).norm();
        cumulative[std::size_t(f)] = total;
    }
    for (int i = 0; i < count; ++i) {
        const Eigen::Index f =
            std::lower_bound(cumulative.begin(), cumulative.end(), random.uniform() * total) - cumulative.begin();
        // lower_bound returns the end if the draw exceeds the last sum; the clamp turns that into
        // the last triangle.
        const Eigen::Index g = std::min<Eigen::Index>(f, t.cols() - 1);
        double a = random.uniform(), b = random.uniform();
        // a and b span a parallelogram; its far half is folded back onto the triangle, which keeps
        // the density uniform. For example (0.8, 0.7) becomes (0.2, 0.3).
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        const Eigen::Vector3d A = corner(v, t, g, 0), B = corner(v, t, g, 1), C = corner(v, t, g, 2);
        points.push_back(A + a * (B - A) + b * (C - A));
        // The winding decides which way the normal points, and the visibility test below relies on
        // it pointing outwards. Both vectors are appended to, never cleared.
        normals.push_back((B - A).cross(C - A).normalized());
    }
}

} // namespace

// Samples the true object surface, works out which cameras see each sample, adds noise,
// reconstructs a mesh from the result and measures how much of its area lies close to the truth.
TEST(ReconstructorRenderedScene, ObjectRingSurfaceLiesOnTheTruth)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    PlyFileReader object, all;
    ASSERT_TRUE(object.read(scene.objectMeshPath)) << object.getError();
    ASSERT_TRUE(all.read(scene.meshPath)) << all.getError();
    const Eigen::MatrixXd& objectVertices = object.getVertices();
    const Eigen::MatrixXi& objectTriangles = object.getFaces();
    ASSERT_EQ(objectTriangles.rows(), 3);
    // The longest side of the object's bounding box is the unit for both the noise and the
    // tolerance.
    const Eigen::Vector3d lo = objectVertices.rowwise().minCoeff(), hi = objectVertices.rowwise().maxCoeff();
    const double size = (hi - lo).maxCoeff();

    // Noise of a tenth of a percent of the size; a sample counts as seen by
    // a camera it faces when no surface of the scene is nearer along its
    // pixel. Samples fewer than two cameras see are dropped, as a dense
    // cloud would not have them.
    VeskTest::SyntheticRandom random(17);
    // One generator serves the samples, the noise and the later samples on the result, so changing
    // the number of draws in one step changes the random values of the steps after it.
    std::vector<Eigen::Vector3d> exact, normals;
    sampleSurface(objectVertices, objectTriangles, 80000, random, exact, normals);
    std::vector<VeskTest::SceneRender> depths;
    Eigen::MatrixXd centres(3, Eigen::Index(scene.cameras.size()));
    for (std::size_t c = 0; c < scene.cameras.size(); ++c) {
        // Rendered from the whole scene, not just the object, so that the other surfaces can hide
        // samples too.
        depths.emplace_back(scene.cameras[c], scene.width, scene.height, all.getVertices(), all.getFaces());
        centres.col(Eigen::Index(c)) = scene.cameras[c].centre();
    }
    std::vector<Eigen::Vector3d> kept;
    std::vector<VisibilityList> visibility;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        VisibilityList seen;
        for (std::size_t c = 0; c < scene.cameras.size(); ++c) {
            const VeskTest::SceneCamera& camera = scene.cameras[c];
            const Eigen::Vector3d ray = camera.centre() - exact[i];
            // Skips samples facing away and those seen at a grazing angle, more than about 78
            // degrees off the normal.
            if (ray.normalized().dot(normals[i]) < 0.2)
                continue;
            const double depth = camera.depth(exact[i]);
            const double nearest = depths[c].at(camera.project(exact[i], false));
            // The slack of 0.4 % of the depth keeps a surface from hiding its own samples: at
            // depth 5, a rendered depth down to 4.98 still counts as seen.
            if (depth > 0 && nearest > 0 && depth <= nearest + 0.004 * depth)
                seen.push_back(VisibilityEntry{std::uint16_t(c), 1.0f});
        }
        if (seen.size() < 2)
            continue;
        // Noise is added only after visibility has been settled on the exact position. Points and
        // visibility lists grow together, so entry i of one belongs to entry i of the other.
        kept.push_back(exact[i] + random.gaussian3(0.001 * size));
        visibility.push_back(seen);
    }
    // Guards the test itself: if fewer than half of the samples survived, the cloud would say
    // little about the reconstruction.
    ASSERT_GT(kept.size(), exact.size() / 2);
    Eigen::MatrixXd points(3, Eigen::Index(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i)
        points.col(Eigen::Index(i)) = kept[i];

    ReconstructorParameters p; // the sharp meshing driver's settings
    p.visibilityWeight = 1.0;
    p.qualityWeights(0, 1) = 0.1;
    p.qualityWeights(1, 1) = 1.0;
    // The columns of centres follow the scene's camera order, which is what the camera indices in
    // the visibility lists refer to.
    Reconstructor r(p, points, centres, visibility);
    const ReconstructionSummary s = r.extractSurface();
    ASSERT_EQ(s.termination, ReconstructionSummary::Termination::Success) << s.message;
    const Eigen::MatrixXd& v = r.getVertices();
    const Eigen::MatrixXi& t = r.getTriangles();
    ASSERT_GT(t.cols(), 1000);
    EXPECT_TRUE(VeskTest::isManifold(t.cast<std::uint32_t>(), v.cols(), true));

    // Distance of the reconstructed surface, sampled by area, to the truth:
    // the object's surfaces and the ground plane it stands on.
    const VeskTest::SurfaceDistance toObject(objectVertices.cast<float>(), objectTriangles.cast<std::uint32_t>());
    std::vector<Eigen::Vector3d> onResult, unused;
    // Since samples are spread by area, the share of samples within tolerance estimates the share
    // of surface area within it. The normals are not needed.
    sampleSurface(v, t, 100000, random, onResult, unused);
    const double tolerance = 0.005 * size;
    int within = 0;
    std::vector<double> distances;
    for (const Eigen::Vector3d& x : onResult) {
        // The ground is the plane z = 0, taken as unbounded, so a point near it counts as correct
        // however far it is from the object.
        const double d = std::min(toObject(x), std::abs(x.z()));
        distances.push_back(d);
        within += d <= tolerance;
    }
    std::sort(distances.begin(), distances.end());
    const double fraction = double(within) / double(onResult.size());
    // Needs the sorted order. Multiplying before dividing keeps the integer index exact: 100000 *
    // 95 / 100 = 95000.
    const double p95 = distances[distances.size() * 95 / 100];
    RecordProperty("points", int(kept.size()));
    RecordProperty("area_within_tolerance", std::to_string(fraction));
    RecordProperty("distance_p95_of_size", std::to_string(p95 / size));
    std::printf("object ring: %zu points, %ld triangles, %.1f %% of the area within %.4f (0.5 %% of %.3f), "
                "95th percentile %.5f (%.3f %% of the size), %.1f s\n",
                kept.size(), long(t.cols()), 100.0 * fraction, tolerance, size, p95, 100.0 * p95 / size, s.seconds);
    // At least 95 % of the area has to lie within 0.5 % of the object's size; the 95th percentile
    // is only reported.
    EXPECT_GE(fraction, 0.95);
}
