/*
 * Runs the whole surface reconstruction on oriented samples of known shapes and judges the mesh by
 * radial error, volume, area and topology. Many of the tests go through one helper that fills the
 * settings and a context, runs the driver and returns the mesh with its summary; those for changed
 * settings, abort, pause and bad input call the driver themselves. The context is filled with
 * pointers, so samples and settings have to outlive the run.
 */
#include "MeshChecks.h"
#include "OrientedSamples.h"

#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace Poisson;
using namespace PoissonTest;

namespace {

// Vertices are stored one per column and triangles as a flat list of indices, three per face,
// which is why the tests divide its size by 3 to count faces.
struct MeshRun {
    bool ok = false;
    Eigen::MatrixXd vertices;
    Eigen::VectorXi triangles;
    PoissonRunSummary summary;
};

// Each call fills its own settings object, so no value carries over from one run to the next. The
// three null arguments are the abort flag, the pause flag and the progress bar, so runs made here
// cannot be paused or stopped.
MeshRun mesh(const Samples& s, int depth, double trim = 0.0, bool forceConnected = false)
{
    VeskCore::SettingsXml settings;
    settings.setValue("Surface", "OctreeDepth", depth);
    settings.setValue("Surface", "PointWeight", 4.0);
    settings.setValue("Surface", "SamplesPerNode", 1.0);
    settings.setValue("Surface", "ForceConnected", forceConnected);
    settings.setValue("Surface", "DepthTrim", trim);
    PoissonContext ctx;
    ctx.settings = &settings;
    ctx.positions = &s.positions;
    ctx.normals = &s.normals;
    MeshRun r;
    r.ok = runScreenedPoisson(ctx, r.vertices, r.triangles, nullptr, nullptr, nullptr, &r.summary);
    return r;
}

// Only update() counts. The abort and pause test reads that count as the number of checkpoints the
// run has reached.
class CountingProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned, const char*) override {}
    void resetGlobalTicks(unsigned, const char*) override {}
    void update(const char* text) override
    {
        EXPECT_STREQ(text, "Mesh Computation");
        ++updates;
    }
    void updateGlobal(const char*) override {}
    // Atomic because the run raises it on a worker thread while the test thread polls it.
    std::atomic<int> updates{0};
};

} // namespace

TEST(ScreenedPoissonDriver, SphereIsAccurateWatertightAndOutward)
{
    // A centre off the origin and a radius other than 1 bring out mistakes in shifting or scaling
    // back, which a unit sphere at the origin would hide.
    const Eigen::Vector3d c(0.25, -0.5, 1.0);
    const double R = 2.0;
    const Samples s = sphere(200000, R, c, 11);
    const MeshRun r = mesh(s, 8);
    ASSERT_TRUE(r.ok) << r.summary.message;
    EXPECT_EQ(r.summary.pointsUsed, 200000);
    double rms = 0, mean = 0;
    for (int i = 0; i < r.vertices.cols(); ++i) {
        // The error is signed, positive outside the sphere. Errors of +1e-4 and -1e-4 cancel in
        // the mean but give an RMS of 1e-4, so the mean shows a surface that is shrunk or swollen
        // as a whole and the RMS shows its roughness as well.
        const double e = ((r.vertices.col(i) - c).norm() - R) / R;
        rms += e * e;
        mean += e;
    }
    rms = std::sqrt(rms / r.vertices.cols());
    mean /= r.vertices.cols();
    std::printf("sphere depth 8: RMS radial error %.3e R, mean %.3e R, %d vertices\n", rms, mean, int(r.vertices.cols()));
    EXPECT_LT(rms, 1e-4);
    EXPECT_LT(std::fabs(mean), 5e-5);
    const Topology t = topology(r.vertices, r.triangles);
    EXPECT_TRUE(t.closedManifold);
    EXPECT_TRUE(t.vertexManifold);
    EXPECT_TRUE(t.allReferenced);
    EXPECT_EQ(t.euler, 2);
    EXPECT_EQ(t.components, 1);
    // The volume is about 33.51 and may be off by 0.2 percent, about 0.067. Because it is signed,
    // triangles that all face inward fail here even when the shape is right.
    EXPECT_NEAR(signedVolume(r.vertices, r.triangles), 4.0 / 3 * M_PI * R * R * R, 0.002 * 4.0 / 3 * M_PI * R * R * R);
}

TEST(ScreenedPoissonDriver, NoBiasWhenTheTreeIsFinerThanTheSamples)
{
    // 20,000 samples leave depth-9 cells mostly empty: the surface must stay on them.
    const Samples s = sphere(20000, 1.0, Eigen::Vector3d(0.3, 0.1, -0.2), 31);
    const MeshRun r = mesh(s, 9);
    ASSERT_TRUE(r.ok) << r.summary.message;
    double rms = 0, mean = 0;
    for (int i = 0; i < r.vertices.cols(); ++i) {
        // The radius is 1, so this distance is already relative to R and needs no division.
        const double e = (r.vertices.col(i) - Eigen::Vector3d(0.3, 0.1, -0.2)).norm() - 1.0;
        rms += e * e;
        mean += e;
    }
    rms = std::sqrt(rms / r.vertices.cols());
    mean /= r.vertices.cols();
    std::printf("sphere of 20000 samples at depth 9: RMS radial error %.3e R, mean %.3e R\n", rms, mean);
    EXPECT_LT(std::fabs(mean), 5e-5);
    EXPECT_LT(rms, 3e-4);
}

TEST(ScreenedPoissonDriver, TorusAndBoxAreClosedWithTheirGenus)
{
    // The Euler number is 2 - 2 * genus: 0 for the torus with its one hole, 2 for the box. The
    // tolerance is a fraction of the volume, so the box of 1.92 may be off by 0.02 * 1.92, about
    // 0.038.
    struct Shape {
        const char* name;
        Samples samples;
        int euler;
        double volume, tolerance;
    };
    const Shape shapes[] = {
        {"torus", torus(60000, 1.0, 0.4, 3), 0, 2 * M_PI * M_PI * 1.0 * 0.4 * 0.4, 0.01},
        {"box", box(60000, Eigen::Vector3d(1.0, 0.6, 0.4), 5), 2, 8 * 1.0 * 0.6 * 0.4, 0.02},
    };
    for (const Shape& shape : shapes) {
        const MeshRun r = mesh(shape.samples, 7);
        ASSERT_TRUE(r.ok) << shape.name << ": " << r.summary.message;
        const Topology t = topology(r.vertices, r.triangles);
        EXPECT_TRUE(t.closedManifold) << shape.name;
        EXPECT_TRUE(t.vertexManifold) << shape.name;
        EXPECT_EQ(t.euler, shape.euler) << shape.name;
        EXPECT_EQ(t.components, 1) << shape.name;
        const double vol = signedVolume(r.vertices, r.triangles);
        EXPECT_NEAR(vol, shape.volume, shape.tolerance * shape.volume) << shape.name;
        // The program's mesh type sees the same closed surface.
        const VeskCore::Mesh m = toCoreMesh(r.vertices, r.triangles);
        // Equal counts mean that the conversion neither dropped a face nor split a vertex.
        EXPECT_EQ(int(m.n_vertices()), int(r.vertices.cols())) << shape.name;
        EXPECT_EQ(int(m.n_faces()), int(r.triangles.size() / 3)) << shape.name;
        int boundary = 0;
        // A boundary half-edge has no face on its side; each adds 1 to the sum, and a closed
        // surface has none.
        for (auto h : m.halfedges())
            boundary += m.is_boundary(h);
        EXPECT_EQ(boundary, 0) << shape.name;
        std::printf("%s depth 7: volume %.5f (true %.5f), %d vertices\n", shape.name, vol, shape.volume,
                    int(r.vertices.cols()));
    }
}

TEST(ScreenedPoissonDriver, TrimmingRemovesTheBubbleOfAnOpenSurface)
{
    // The last argument folds the samples onto z >= 0, which leaves a half sphere with an open rim
    // at z = 0.
    const Samples s = sphere(60000, 1.0, Eigen::Vector3d::Zero(), 17, true);
    const MeshRun untrimmed = mesh(s, 7, 0.0);
    ASSERT_TRUE(untrimmed.ok);
    double lowest = 0;
    for (int i = 0; i < untrimmed.vertices.cols(); ++i)
        lowest = std::min(lowest, untrimmed.vertices(2, i));
    EXPECT_LT(lowest, -0.3) << "the untrimmed surface closes the half sphere below";
    const MeshRun trimmed = mesh(s, 7, 6.0, true);
    ASSERT_TRUE(trimmed.ok);
    // Distance of every kept vertex to the sampled half sphere (its rim below the equator).
    double worst = 0, below = 0;
    for (int i = 0; i < trimmed.vertices.cols(); ++i) {
        const Eigen::Vector3d p = trimmed.vertices.col(i);
        // Below the equator the nearest sampled point is on the rim, found by scaling (x, y) to
        // length 1. A vertex at (1, 0, -0.05) is 0.05 away and passes, while one low on the bubble
        // at (0.3, 0, -0.9) is about 1.14 away and fails.
        const double dist = p.z() >= 0 ? std::fabs(p.norm() - 1.0)
                                       : (p - Eigen::Vector3d(p.x(), p.y(), 0).normalized()).norm();
        worst = std::max(worst, dist);
        below = std::min(below, p.z());
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_GT(below, -0.1);
    const double a = area(trimmed.vertices, trimmed.triangles);
    std::printf("half sphere trimmed at 6: area %.4f of %.4f, lowest z %.4f\n", a, 2 * M_PI, below);
    // The half sphere's area is 2 pi, about 6.28, so the bounds are about 6.16 and 7.04. Even a
    // flat lid across the rim would add pi and go past the upper one.
    EXPECT_GT(a, 0.98 * 2 * M_PI) << "the sampled part stays";
    EXPECT_LT(a, 1.12 * 2 * M_PI) << "the bubble goes";
    const Topology t = topology(trimmed.vertices, trimmed.triangles);
    EXPECT_EQ(t.components, 1);
    EXPECT_TRUE(t.allReferenced);
}

// A flat patch on the plane through its bounding box's centre lies on the
// octree's grid planes: the implicit function crosses its value there,
// at grid corners, and crossings on the edges from one corner round to the
// corner itself. Each position is one vertex, and no triangle keeps two
// corners at one position (a reader that merges identical positions would
// find edges of three and more triangles there).
TEST(ScreenedPoissonDriver, ASurfaceThroughGridCornersHasOneVertexPerPosition)
{
    Samples s;
    const int side = 120;
    s.positions.resize(3, side * side);
    s.normals.resize(3, side * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Dividing by side - 1 puts the first and last samples at exactly -1 and 1: i = 119
            // gives -1 + 2 * 119 / 119 = 1. The patch is thus symmetric and its bounding box is
            // centred on the origin.
            s.positions.col(i * side + j) << -1.0 + 2.0 * i / (side - 1), -1.0 + 2.0 * j / (side - 1), 0.0;
            s.normals.col(i * side + j) << 0.0f, 0.0f, 1.0f;
        }
    // Each further depth halves the cells but keeps the plane through the cube's centre on a cell
    // border, so the samples meet grid corners at all three depths.
    for (const int depth : {6, 7, 8}) {
        const MeshRun r = mesh(s, depth);
        ASSERT_TRUE(r.ok) << r.summary.message;
        const MergedTopology m = mergedTopology(r.vertices, r.triangles);
        std::printf("depth %d: %d vertices, %d at a position taken, %d collapsed triangles, %d non-manifold edges\n",
                    depth, int(r.vertices.cols()), m.mergedVertices, m.collapsedTriangles, m.nonManifoldEdges);
        EXPECT_EQ(m.mergedVertices, 0) << "depth " << depth;
        EXPECT_EQ(m.collapsedTriangles, 0) << "depth " << depth;
        EXPECT_EQ(m.nonManifoldEdges, 0) << "depth " << depth;
        EXPECT_TRUE(topology(r.vertices, r.triangles).allReferenced) << "depth " << depth;
    }
}

TEST(ScreenedPoissonDriver, SettingsDefaultsAndClamps)
{
    // Without settings the reader has to fall back on its built-in values.
    const PoissonParameters builtIn = readPoissonParameters(nullptr);
    EXPECT_EQ(builtIn.octreeDepth, 8);
    EXPECT_EQ(builtIn.pointWeight, 4.0f);
    EXPECT_EQ(builtIn.depthTrim, 0.0f);
    EXPECT_TRUE(builtIn.forceConnected);
    EXPECT_EQ(builtIn.samplesPerNode, 1.0f);
    struct Case {
        double trim, expected;
    };
    // The trim is held between 0 and the octree depth set below: -3 becomes 0, 20 becomes 8, and
    // 4.5 lies inside and stays.
    for (const Case c : {Case{-3, 0}, Case{20, 8}, Case{4.5, 4.5}}) {
        VeskCore::SettingsXml s;
        s.setValue("Surface", "OctreeDepth", 8);
        s.setValue("Surface", "DepthTrim", c.trim);
        s.setValue("Surface", "SamplesPerNode", 2.5);
        const PoissonParameters p = readPoissonParameters(&s);
        EXPECT_EQ(p.depthTrim, float(c.expected)) << c.trim;
        EXPECT_EQ(p.samplesPerNode, 2.5f);
    }
}

TEST(ScreenedPoissonDriver, SamplesPerNodeReachesTheOctree)
{
    const Samples s = sphere(20000, 1.0, Eigen::Vector3d::Zero(), 23);
    VeskCore::SettingsXml settings;
    settings.setValue("Surface", "OctreeDepth", 7);
    PoissonContext ctx;
    ctx.settings = &settings;
    ctx.positions = &s.positions;
    ctx.normals = &s.normals;
    Eigen::MatrixXd v1, v2;
    Eigen::VectorXi t1, t2;
    PoissonRunSummary a, b;
    settings.setValue("Surface", "SamplesPerNode", 1.0);
    ASSERT_TRUE(runScreenedPoisson(ctx, v1, t1, nullptr, nullptr, nullptr, &a));
    // The context points at this settings object, so the second run sees the new value without
    // being set up again. Nothing else changes, so a difference in node count comes from
    // SamplesPerNode alone.
    settings.setValue("Surface", "SamplesPerNode", 20.0);
    ASSERT_TRUE(runScreenedPoisson(ctx, v2, t2, nullptr, nullptr, nullptr, &b));
    // More samples per node splat coarser: a smaller tree.
    EXPECT_LT(b.nodeCount, a.nodeCount);
}

TEST(ScreenedPoissonDriver, AbortAndPauseAtCheckpoints)
{
    const Samples s = sphere(5000, 1.0, Eigen::Vector3d::Zero(), 29);
    PoissonContext ctx;
    ctx.positions = &s.positions;
    ctx.normals = &s.normals;
    VeskCore::SettingsXml settings;
    settings.setValue("Surface", "OctreeDepth", 6);
    ctx.settings = &settings;
    // The outputs start with contents that can be recognised, because an aborted run has to leave
    // them as they were; the checks after it look for the 7.0 and the size 3.
    Eigen::MatrixXd v = Eigen::MatrixXd::Constant(3, 1, 7.0);
    Eigen::VectorXi t = Eigen::VectorXi::Constant(3, 9);
    std::atomic<bool> abortFlag{true}, pauseFlag{false};
    CountingProgress progress;
    PoissonRunSummary summary;
    EXPECT_FALSE(runScreenedPoisson(ctx, v, t, &abortFlag, &pauseFlag, &progress, &summary));
    EXPECT_EQ(summary.termination, PoissonRunSummary::Termination::Aborted);
    // The abort flag was set before the start, yet one update arrives: the run reports progress at
    // its first checkpoint and then stops.
    EXPECT_EQ(progress.updates, 1);
    EXPECT_EQ(v(0, 0), 7.0);
    EXPECT_EQ(t.size(), 3);

    abortFlag = false;
    pauseFlag = true;
    CountingProgress paused;
    std::atomic<bool> done{false};
    bool ok = false;
    // The lambda works on the test's own variables by reference, so ok, v and t must not be read
    // until the worker is joined. Only the atomics may be looked at before that.
    std::thread worker([&] {
        ok = runScreenedPoisson(ctx, v, t, &abortFlag, &pauseFlag, &paused, nullptr);
        done = true;
    });
    // Paused: every other thread asleep, the run not done.
    ASSERT_TRUE(VeskTest::waitUntil([&] { return paused.updates > 0 || done; }, std::chrono::minutes(1)));
    // The second argument ends the wait early when the run finishes, so a run that ignores the
    // pause fails here instead of using up the whole minute.
    EXPECT_TRUE(VeskTest::waitUntilOtherThreadsSleep(std::chrono::minutes(1), [&] { return done.load(); }))
        << "the run waits at its first checkpoint while paused";
    EXPECT_FALSE(done);
    EXPECT_EQ(paused.updates, 1);
    // The flag has to be cleared before the join, which would otherwise wait for a paused run
    // without end.
    pauseFlag = false;
    worker.join();
    EXPECT_TRUE(ok);
    // The run goes on from where it stood: one update from before the pause and four after it.
    // Starting over would count the first checkpoint twice.
    EXPECT_EQ(paused.updates, 5);
    EXPECT_GT(v.cols(), 100);
}

TEST(ScreenedPoissonDriver, DegenerateInputs)
{
    // Four positions against three normals: the driver has to refuse the mismatch and say why in
    // the message.
    Eigen::Matrix<double, 3, Eigen::Dynamic> p(3, 4);
    Eigen::Matrix<float, 3, Eigen::Dynamic> n(3, 3);
    p.setZero();
    n.setZero();
    PoissonContext ctx;
    ctx.positions = &p;
    ctx.normals = &n;
    Eigen::MatrixXd v;
    Eigen::VectorXi t;
    PoissonRunSummary summary;
    EXPECT_FALSE(runScreenedPoisson(ctx, v, t, nullptr, nullptr, nullptr, &summary));
    EXPECT_FALSE(summary.message.empty());
    // Coincident points: the cube has no width, no point is used, no surface.
    Eigen::Matrix<float, 3, Eigen::Dynamic> n4 = Eigen::Matrix<float, 3, Eigen::Dynamic>::Constant(3, 4, 0.5f);
    ctx.normals = &n4;
    // This counts as success with an empty mesh, so a true result alone does not tell a caller
    // that there is a surface.
    EXPECT_TRUE(runScreenedPoisson(ctx, v, t, nullptr, nullptr, nullptr, &summary));
    EXPECT_EQ(summary.pointsUsed, 0);
    EXPECT_EQ(v.cols(), 0);
    EXPECT_EQ(t.size(), 0);
}

// At UTM and geocentric magnitudes the octree's single precision works on
// offsets from a double origin: the sphere is met as closely as at the
// origin (a float at 3,720,000 holds quarter metres).
TEST(ScreenedPoissonDriver, MapCoordinatesAreMeshedAsCloselyAsAtTheOrigin)
{
    const Eigen::Vector3d c(0.123456, -0.654321, 0.5);
    const double R = 20.0;
    const Samples near = sphere(8000, R, c, 5);
    // Taking the shift off before the centre, in double, lets the same centre and radius serve the
    // moved meshes and the one at the origin.
    const auto worstRadialError = [&](const MeshRun& r, const Eigen::Vector3d& shift) {
        double worst = 0;
        for (Eigen::Index i = 0; i < r.vertices.cols(); ++i)
            worst = std::max(worst, std::abs((r.vertices.col(i) - shift - c).norm() - R));
        return worst;
    };
    const MeshRun reference = mesh(near, 7);
    ASSERT_TRUE(reference.ok) << reference.summary.message;
    const double atOrigin = worstRadialError(reference, Eigen::Vector3d::Zero());
    for (const Eigen::Vector3d& shift : {Eigen::Vector3d(555000, 3720000, 1000),
                                         Eigen::Vector3d(-2430000.5, -4702000.25, 3546000.125)}) {
        // The same samples are moved, not drawn again, so only the offset differs. Doubles near
        // 4,702,000 lie about 1e-9 apart, so the move itself costs nothing that the 1e-4 allowance
        // would notice.
        Samples far = near;
        far.positions.colwise() += shift;
        const MeshRun moved = mesh(far, 7);
        ASSERT_TRUE(moved.ok) << moved.summary.message;
        EXPECT_NEAR(double(moved.vertices.cols()), double(reference.vertices.cols()), 0.01 * reference.vertices.cols());
        // Floats near 4,702,000 lie 0.5 apart, so a single-precision absolute coordinate anywhere
        // on the way would overrun this bound by far.
        EXPECT_LT(worstRadialError(moved, shift), atOrigin + 1e-4) << shift.transpose();
    }
}
