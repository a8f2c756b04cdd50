/*
 * Whole extractions are run on sampled cubes, points on a plane and a regular grid, and judged by
 * the returned summary, the mesh, the captured log and the files left on disk. Most scenes come
 * from one shared sampled cube, which a test copies before changing it. Several tests extract
 * twice with the same object, so state left by one run must not leak into the next. Log texts
 * serve as evidence of which stages ran, so rewording a message in the reconstructor can break a
 * check here or, where a text must be absent, make it pass without testing anything.
 */
#include "ReconstructorTestAccess.h"
#include "SampledSolids.h"

#include "edge-preserving-meshing/Reconstructor.h"

#include "support/LogCapture.h"
#include "support/MeshShapes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace VeskQuillon;
using Access = ReconstructorTestAccess;

namespace {

// The sharp meshing driver's settings.
ReconstructorParameters driverParameters()
{
    ReconstructorParameters p;
    p.visibilityWeight = 1.0;
    p.qualityWeights(0, 1) = 0.1;
    p.qualityWeights(1, 1) = 1.0;
    return p;
}

// The static local is sampled on the first call and then shared by the tests in this process. It
// is handed out as const, so a test that moves or adds points works on its own copy.
const EpmTest::SampledScene& smallCube()
{
    static const EpmTest::SampledScene scene = EpmTest::sampleScene(EpmTest::cube(1.0), 1500, 0.002, 20, 3.0, 3);
    return scene;
}

// The count is tested first so that an empty mesh fails here, whatever isManifold says about a
// mesh without triangles.
bool closedManifold(const Reconstructor& r)
{
    const VeskTest::Triangles t = r.getTriangles().cast<std::uint32_t>();
    return t.cols() > 0 && VeskTest::isManifold(t, r.getVertices().cols(), true);
}

} // namespace

// Each of the 6 faulty inputs goes through all 3 extractions, 18 runs in all, each on a new object
// so that no earlier result can hide a missing reset.
TEST(Reconstructor, InputChecksComeInOrderAndLeaveEmptyResults)
{
    const EpmTest::SampledScene& s = smallCube();
    const Eigen::MatrixXd three = s.points.leftCols(3);
    // Cut to the same length as the three points, so that the number of points is the only fault
    // in the first case.
    const std::vector<VisibilityList> threeLists(s.visibility.begin(), s.visibility.begin() + 3);
    const Eigen::MatrixXd oneCamera = s.cameras.leftCols(1);
    const std::vector<VisibilityList> fewer(s.visibility.begin(), s.visibility.end() - 1);
    // The order within this declaration matters: good is initialised first and the other three are
    // copied from it, each then getting one fault of its own.
    ReconstructorParameters good = driverParameters(), negativeSigma = good, negativeWeight = good, badMatrix = good;
    negativeSigma.sigmaFactor = -1.0;
    negativeWeight.visibilityWeight = -0.5;
    // The entries are plain zeros, which leaves the shape as the thing to refuse.
    badMatrix.qualityWeights = Eigen::MatrixXd::Zero(3, 2);
    struct Case {
        const char* message;
        const ReconstructorParameters* parameters;
        const Eigen::MatrixXd* points;
        const Eigen::MatrixXd* cameras;
        const std::vector<VisibilityList>* visibility;
    } cases[] = {
        {"Invalid vertices.", &good, &three, &s.cameras, &threeLists},
        {"Invalid cameras.", &good, &s.points, &oneCamera, &s.visibility},
        {"Invalid visibility.", &good, &s.points, &s.cameras, &fewer},
        // The parameters are checked first.
        {"Invalid input.", &negativeSigma, &three, &oneCamera, &threeLists},
        {"Invalid input.", &negativeWeight, &s.points, &s.cameras, &s.visibility},
        {"Invalid input.", &badMatrix, &s.points, &s.cameras, &fewer},
    };
    for (const Case& c : cases)
        for (int op = 0; op < 3; ++op) {
            Reconstructor r(*c.parameters, *c.points, *c.cameras, *c.visibility);
            VeskTest::LogCapture log;
            const ReconstructionSummary summary =
                op == 0 ? r.extractSurface() : op == 1 ? r.extractGoodPoints() : r.extractVolume();
            const std::string name = op == 0 ? "extractSurface" : op == 1 ? "extractGoodPoints" : "extractVolume";
            // The message names the method that was called, so the checks shared by the three
            // extractions still have to report their caller.
            const std::string expected = "Reconstructor::" + name + " - " + c.message;
            EXPECT_TRUE(log.contains(expected)) << expected << "\n" << log.text();
            EXPECT_EQ(summary.message, expected);
            EXPECT_EQ(summary.termination, ReconstructionSummary::Termination::InvalidInput);
            EXPECT_EQ(r.getVertices().cols(), 0);
            EXPECT_EQ(r.getTriangles().cols(), 0);
            EXPECT_TRUE(r.getGoodPoints().empty());
            EXPECT_EQ(r.getVolume(), 0.0);
            // The refusal has to come before the triangulation is started, not as a later
            // consequence of it.
            EXPECT_FALSE(log.contains("Computing delaunay triangulation..."));
        }
}

TEST(Reconstructor, SurfaceOfASampledCubeInTheUnitsOfTheInput)
{
    // A 10 m cube far from the origin: normalised internally, reported in
    // cubic metres.
    EpmTest::SampledScene s = smallCube();
    // Points and cameras get the same scaling and then the same shift, so the lines of sight keep
    // their relation to the cube. Shifting before scaling would multiply the offset by ten as
    // well.
    const Eigen::Vector3d offset(1000.0, -250.0, 40.0);
    s.points = (10.0 * s.points).colwise() + offset;
    s.cameras = (10.0 * s.cameras).colwise() + offset;
    const ReconstructorParameters p = driverParameters();
    Reconstructor r(p, s.points, s.cameras, s.visibility);
    const ReconstructionSummary summary = r.extractSurface();
    ASSERT_EQ(summary.termination, ReconstructionSummary::Termination::Success) << summary.message;
    EXPECT_TRUE(closedManifold(r));
    // A side of 10 gives 10 * 10 * 10 = 1000; the margin of 20 is 2 percent of it.
    EXPECT_NEAR(r.getVolume(), 1000.0, 20.0);
    EXPECT_EQ(summary.volume, r.getVolume());
    // Vertices are input points (or copies of them) in input coordinates.
    ASSERT_EQ(r.getGoodPoints().size(), std::size_t(r.getVertices().cols()));
    for (Eigen::Index v = 0; v < r.getVertices().cols(); ++v) {
        const std::int32_t g = r.getGoodPoints()[std::size_t(v)];
        // Indices from the point count upwards stand for copies made where a point was split. They
        // have no column in the input, so the lookup below would run out of range. For the others
        // the comparison is exact: coordinates scaled to the internal range and back could fail it
        // by rounding.
        if (g < s.points.cols()) {
            EXPECT_EQ(r.getVertices().col(v), s.points.col(g));
        }
    }
    EXPECT_EQ(r.getVisibility().size(), std::size_t(r.getVertices().cols()));
    EXPECT_GT(summary.rays, 0);
    EXPECT_EQ(summary.outputTriangles, r.getTriangles().cols());

    // A second extraction starts from a fresh reset.
    const Eigen::MatrixXi first = r.getTriangles();
    const ReconstructionSummary again = r.extractSurface();
    ASSERT_EQ(again.termination, ReconstructionSummary::Termination::Success);
    EXPECT_TRUE(closedManifold(r));
    EXPECT_NEAR(r.getVolume(), 1000.0, 20.0);
    // The second mesh is held to the first within 5 percent of its triangle count, not to
    // identical triangles.
    EXPECT_NEAR(double(r.getTriangles().cols()), double(first.cols()), 0.05 * double(first.cols()));
}

// Adds 200 unseen points within the cube and expects none of them among the good points, while
// more than nine tenths of the sampled ones are kept.
TEST(Reconstructor, GoodPointsAreTheSortedCornersOfTheInsideRegion)
{
    // Points inside the cube that no camera sees are not on the surface.
    EpmTest::SampledScene s = smallCube();
    const int inner = 200;
    VeskTest::SyntheticRandom random(9);
    // Taken before the resize, which keeps the old columns in place: indices below n are surface
    // samples, those from n on are inner points.
    const Eigen::Index n = s.points.cols();
    s.points.conservativeResize(Eigen::NoChange, n + inner);
    for (int i = 0; i < inner; ++i) {
        // The range 0.2 to 0.8 keeps these points well away from the faces of the unit cube, far
        // beyond the sampling noise.
        s.points.col(n + i) << random.uniform(0.2, 0.8), random.uniform(0.2, 0.8), random.uniform(0.2, 0.8);
        // An empty list means no camera sees the point. It still has to be added, as a list count
        // that differs from the point count is refused as invalid visibility.
        s.visibility.emplace_back();
    }
    const ReconstructorParameters p = driverParameters();
    Reconstructor r(p, s.points, s.cameras, s.visibility);
    const ReconstructionSummary summary = r.extractGoodPoints();
    ASSERT_EQ(summary.termination, ReconstructionSummary::Termination::Success) << summary.message;
    const std::vector<std::int32_t>& good = r.getGoodPoints();
    EXPECT_TRUE(std::is_sorted(good.begin(), good.end()));
    EXPECT_GT(good.size(), std::size_t(0.9 * double(n)));
    // The bound also excludes copies of split points, whose indices would start at n + 200.
    for (std::int32_t g : good)
        EXPECT_LT(g, n) << "an inner point is on the surface";
    // This extraction delivers points and vertices but leaves the volume at its reset value.
    EXPECT_EQ(r.getVolume(), 0.0);
    EXPECT_EQ(std::size_t(r.getVertices().cols()), good.size());
}

TEST(Reconstructor, VolumeKeepsDetachedPiecesAndTheSurfaceCanDropThem)
{
    // A unit cube and a small cube (side 0.4) beside it.
    EpmTest::Solid solid = EpmTest::cube(1.0);
    // The side is 1.9 - 1.5 = 0.4, so the piece adds 0.4 cubed = 0.064, and a gap of 0.5 separates
    // it from the unit cube.
    solid.boxes.push_back(EpmTest::Box{Eigen::Vector3d(1.5, 0.3, 0.3), Eigen::Vector3d(1.9, 0.7, 0.7)});
    const EpmTest::SampledScene s = EpmTest::sampleScene(solid, 3000, 0.001, 20, 3.0, 4);
    ReconstructorParameters p = driverParameters();
    p.keepLargestComponent = true;
    Reconstructor r(p, s.points, s.cameras, s.visibility);
    VeskTest::LogCapture log;
    ASSERT_EQ(r.extractVolume().termination, ReconstructionSummary::Termination::Success);
    // 1 + 0.064 = 1.064. With a margin of 0.03 the accepted range starts at 1.034, above the 1.03
    // at which the range for the cube alone ends, so the two results cannot be confused.
    EXPECT_NEAR(r.getVolume(), 1.064, 0.03);
    // Has to be checked before extractSurface runs, because the same capture collects the log of
    // both calls. The flag is set for both, yet the volume extraction ignores it.
    EXPECT_FALSE(log.contains("Computing max connected component..."));
    ASSERT_EQ(r.extractSurface().termination, ReconstructionSummary::Termination::Success);
    EXPECT_TRUE(log.contains("Computing max connected component..."));
    EXPECT_NEAR(r.getVolume(), 1.0, 0.03);
    EXPECT_TRUE(closedManifold(r));
}

// With one z for all 50 points no tetrahedron has any volume. The input itself passes the checks,
// so the failure arises in the triangulation and has to reach the summary.
TEST(Reconstructor, PointsOnOnePlaneGiveNoTetrahedraAndNoCache)
{
    VeskTest::TempFolder dir("epm_plane");
    Eigen::MatrixXd points(3, 50);
    VeskTest::SyntheticRandom random(2);
    for (int i = 0; i < 50; ++i)
        points.col(i) << random.uniform(), random.uniform(), 0.5;
    const Eigen::MatrixXd cameras = Eigen::MatrixXd::Random(3, 3);
    const std::vector<VisibilityList> visibility(50, VisibilityList{VisibilityEntry{0, 1.0f}});
    ReconstructorParameters p = driverParameters();
    // The prefix turns caching on, so the missing file shows that a failed triangulation is not
    // stored for later runs.
    p.cachePrefix = dir.path("c-");
    Reconstructor r(p, points, cameras, visibility);
    VeskTest::LogCapture log;
    const ReconstructionSummary s = r.extractSurface();
    EXPECT_EQ(s.termination, ReconstructionSummary::Termination::Failed);
    EXPECT_TRUE(log.contains("Reconstructor::computeDelaunayTriangulation - Invalid delaunay triangulation."));
    EXPECT_TRUE(log.contains("Triangulation::computeVolume - Invalid triangulation."));
    EXPECT_FALSE(std::filesystem::exists(dir.path("c-triangulation.dat")));
    EXPECT_EQ(r.getVolume(), 0.0);
    EXPECT_EQ(r.getTriangles().cols(), 0);
}

TEST(Reconstructor, JoggleWhenQhullMergesTooMuch)
{
    // A grid has cospherical points everywhere: qhull merges its facets
    // (leaving ridges) and returns none of them, so the triangulation is
    // redone with joggled input.
    Eigen::MatrixXd grid(3, 125);
    // Counts x fastest, then y, then z, each from 0 to 4: i = 37 gives x = 2, y = 7 % 5 = 2 and z
    // = 1.
    for (int i = 0; i < 125; ++i)
        grid.col(i) << i % 5, (i / 5) % 5, i / 25;
    const Eigen::MatrixXd cameras = Eigen::MatrixXd::Random(3, 2) * 20.0;
    // Empty lists are enough here, since only the triangulation stage is run and no line of sight
    // is traced.
    const std::vector<VisibilityList> visibility(125);
    // Both settings end with one joggled triangulation. Without the flag the log also reports the
    // ridges of the plain attempt that led to it; with the flag no ridges are reported.
    for (bool joggle : {false, true}) {
        ReconstructorParameters p;
        p.joggle = joggle;
        p.verbosity = 1;
        Reconstructor r(p, grid, cameras, visibility);
        VeskTest::LogCapture log;
        Access::delaunay(r);
        const std::string text = log.text();
        EXPECT_EQ(log.count("Adding joggle : "), 1) << text;
        EXPECT_EQ(log.contains(" [ridges "), !joggle) << text;
        const Triangulation& t = Access::triangulation(r);
        ASSERT_GT(t.getTetrahedraCount(), 0);
        // Every hull face has one finite and one infinite tetrahedron.
        double volume = 0.0;
        // Side 0 is expected to be finite on all faces, so an infinite tetrahedron can only be on
        // side 1.
        for (const Face& f : t.getFaces()) {
            ASSERT_EQ(f.getSideInfoCount(), 2);
            EXPECT_FALSE(t.getTetrahedron(f, 0).isInfinite());
        }
        // The tetrahedra must fill the cube without gaps or overlaps for the sum to be 1. The grid
        // spans 4 units each way, 64 cubic units, but the vertices read here are the normalised
        // ones.
        for (const Tetrahedron& tet : t.getTetrahedra())
            volume += tet.computeVolume(Access::vertices(r));
        EXPECT_NEAR(volume, 1.0, 1e-6) << "the normalised grid fills the unit cube";
    }
    // Points in general position need no joggle.
    const EpmTest::SampledScene& s = smallCube();
    ReconstructorParameters p;
    p.verbosity = 1;
    Reconstructor r(p, s.points, s.cameras, s.visibility);
    VeskTest::LogCapture log;
    Access::delaunay(r);
    EXPECT_FALSE(log.contains("Adding joggle"));
}

// Runs against one cache prefix in a fixed order: fresh, reused, stale, damaged. Each step relies
// on the files the earlier ones left in the folder.
TEST(Reconstructor, CachesAreReusedOnlyForTheSameContent)
{
    VeskTest::TempFolder dir("epm_caches");
    const EpmTest::SampledScene& s = smallCube();
    ReconstructorParameters p = driverParameters();
    p.cachePrefix = dir.path("run-");
    p.verbosity = 1;
    int triangles = 0;
    {
        Reconstructor r(p, s.points, s.cameras, s.visibility);
        const ReconstructionSummary first = r.extractSurface();
        ASSERT_EQ(first.termination, ReconstructionSummary::Termination::Success);
        EXPECT_FALSE(first.triangulationFromCache);
        EXPECT_FALSE(first.graphFromCache);
        triangles = int(r.getTriangles().cols());
        ASSERT_TRUE(std::filesystem::exists(dir.path("run-triangulation.dat")));
        ASSERT_TRUE(std::filesystem::exists(dir.path("run-graph.dat")));

        // The same object again: both caches are read, the workers not run,
        // the quality terms still added.
        VeskTest::LogCapture log;
        const ReconstructionSummary second = r.extractSurface();
        EXPECT_TRUE(second.triangulationFromCache);
        EXPECT_TRUE(second.graphFromCache);
        EXPECT_FALSE(log.contains("Computing connectivity..."));
        EXPECT_FALSE(log.contains("Computing graph visibility..."));
        // Quality terms are added after the graph is loaded, so this stage has to run even when
        // the visibility work is skipped.
        EXPECT_TRUE(log.contains("Computing graph quality..."));
        EXPECT_EQ(r.getTriangles().cols(), triangles);
    }
    // Other points of the same count: both caches are stale.
    Eigen::MatrixXd moved = s.points;
    // One coordinate of one point moves by a thousandth. Counts and sizes stay the same, so only a
    // comparison of the content can tell that the files do not belong to these points.
    moved(0, 0) += 1e-3;
    Reconstructor other(p, moved, s.cameras, s.visibility);
    const ReconstructionSummary third = other.extractSurface();
    EXPECT_FALSE(third.triangulationFromCache);
    EXPECT_FALSE(third.graphFromCache);
    EXPECT_TRUE(closedManifold(other));

    // A damaged cache is rebuilt.
    std::filesystem::resize_file(dir.path("run-triangulation.dat"), 100);
    std::filesystem::resize_file(dir.path("run-graph.dat"), 100);
    // Uses the same moved points as the run before, so that the cut files, and not different
    // content, are what is put to the test.
    Reconstructor again(p, moved, s.cameras, s.visibility);
    const ReconstructionSummary fourth = again.extractSurface();
    EXPECT_FALSE(fourth.triangulationFromCache);
    EXPECT_FALSE(fourth.graphFromCache);
    EXPECT_EQ(fourth.termination, ReconstructionSummary::Termination::Success);
}

// The three weights are those of row 0. The expected titles show that zero weights add no step,
// and that step numbers appear only when more than one weight is set: 0.2 and 0.3 give 1/2 and
// 2/2.
TEST(Reconstructor, LogsQualityStepsAndTheUsedVertices)
{
    const EpmTest::SampledScene& s = smallCube();
    struct Case {
        double w0, w1, w2;
        std::vector<std::string> titles;
    } cases[] = {
        {0, 0, 0, {}},
        {0, 0.1, 0, {"Computing graph quality..."}},
        {0.2, 0, 0.3, {"Computing graph quality (step 1/2)...", "Computing graph quality (step 2/2)..."}},
    };
    for (const Case& c : cases) {
        ReconstructorParameters p;
        p.visibilityWeight = 1.0;
        p.verbosity = 1;
        p.qualityWeights(0, 0) = c.w0;
        p.qualityWeights(0, 1) = c.w1;
        p.qualityWeights(0, 2) = c.w2;
        Reconstructor r(p, s.points, s.cameras, s.visibility);
        VeskTest::LogCapture log;
        const ReconstructionSummary summary = r.extractVolume();
        std::vector<std::string> titles;
        std::string used;
        for (const std::string& line : log.lines()) {
            // Cutting at the first word of interest drops whatever the logger puts in front of the
            // message.
            if (line.find("Computing graph quality") != std::string::npos)
                titles.push_back(line.substr(line.find("Computing")));
            if (line.find("Number of used vertices : ") != std::string::npos)
                used = line.substr(line.find("Number"));
        }
        EXPECT_EQ(titles, c.titles);
        char expected[128];
        // The percentage is worked out in float and only then widened, and the line is compared as
        // text. Working in double could round the second decimal differently and fail the
        // comparison.
        std::snprintf(expected, sizeof expected, "Number of used vertices : %d [%.2f%%]", summary.usedVertices,
                      double(float(summary.usedVertices) * 100.0f / float(s.points.cols())));
        EXPECT_EQ(used, expected);
    }
}

TEST(Reconstructor, DebugFilesPerLabelWithFixedColours)
{
    VeskTest::TempFolder dir("epm_debug");
    const EpmTest::SampledScene& s = smallCube();
    std::string firstAll;
    // Two runs on the same scene write under the prefixes d0- and d1-, and the combined file must
    // match byte for byte, which random label colours would break.
    for (int run = 0; run < 2; ++run) {
        ReconstructorParameters p = driverParameters();
        p.debugPrefix = dir.path("d" + std::to_string(run) + "-");
        Reconstructor r(p, s.points, s.cameras, s.visibility);
        r.extractVolume();
        for (const char* name : {"delaunay-triangulation", "delaunay-surface", "debug-all"})
            EXPECT_TRUE(std::filesystem::exists(p.debugPrefix + name + ".ply")) << name;
        const std::string all = VeskTest::TempFolder::read(p.debugPrefix + "debug-all.ply");
        if (run == 0)
            firstAll = all;
        else
            EXPECT_EQ(all, firstAll);
    }
    // Without a debug prefix no labels are made.
    const ReconstructorParameters p = driverParameters();
    Reconstructor r(p, s.points, s.cameras, s.visibility);
    VeskTest::LogCapture log;
    r.extractVolume();
    EXPECT_FALSE(log.contains("Computing debug information..."));
}

TEST(Reconstructor, AbortEndsTheExtractionWithEmptyResults)
{
    const EpmTest::SampledScene& s = smallCube();
    const ReconstructorParameters p = driverParameters();
    Reconstructor r(p, s.points, s.cameras, s.visibility);
    // Raised before the extraction begins, so the run must end as aborted however fast the machine
    // is.
    std::atomic<bool> abort{true};
    r.setAbortFlag(&abort);
    const ReconstructionSummary summary = r.extractSurface();
    EXPECT_EQ(summary.termination, ReconstructionSummary::Termination::Aborted);
    EXPECT_EQ(r.getTriangles().cols(), 0);
    EXPECT_EQ(r.getVolume(), 0.0);
    // The reconstructor was given the address of the flag, so clearing it here is enough. The same
    // object must then extract normally, with nothing left over from the aborted run.
    abort = false;
    EXPECT_EQ(r.extractSurface().termination, ReconstructionSummary::Termination::Success);
}
