/*
 * Checks the capacities that a TriangulationWorker adds to the graph for the rays from one camera
 * to the points it sees. The fixture supplies a random tetrahedralization, two cameras and one
 * inner vertex, and each run fills a new graph with a node per tetrahedron. Tests set the
 * visibility records first, run the worker, and then read single capacities or their total. The
 * expected arcs come from tracing the same ray with TriangulationPicker.
 */
#include "RandomTetrahedralization.h"

#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/TriangulationPicker.h"
#include "edge-preserving-meshing/TriangulationWorker.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VeskQuillon;

namespace {

// The base class is built first, so positions can size the visibility lists. The vertex is the
// first point inside the central cube from 0.3 to 0.7, and stays -1 if there is none. Tests give
// records to this vertex only, so one ray accounts for all capacity.
struct WorkerFixture : EpmTest::RandomTetrahedralization {
    WorkerFixture() : RandomTetrahedralization(300, 3), cameras(3, 2), visibility(std::size_t(positions.cols()))
    {
        cameras.col(0) << 2.5, 0.5, 0.45;
        cameras.col(1) << -2.0, 0.3, 0.5;
        for (int i = 0; i < positions.cols(); ++i)
            if ((positions.col(i).array() > 0.3).all() && (positions.col(i).array() < 0.7).all()) {
                vertex = i;
                break;
            }
    }
    // Runs one worker for camera 0 on a fresh graph.
    void run(double beta, double alpha, double sigma, double delta)
    {
        // Capacities add up in a graph, so each run replaces it; otherwise totals of successive
        // runs could not be compared.
        graph.reset(new Graph(triangulation.getTetrahedraCount()));
        graph->init();
        TriangulationWorker worker(positions, cameras, visibility, triangulation, helper, *graph, 0, beta, alpha,
                                   sigma, delta);
        worker.setVerbosity(0);
        worker.run();
    }
    double total() const { return graph->getTotalCapacity(); }
    std::vector<Crossing> crossings(double extent)
    {
        // Traces the ray of camera 0 to the vertex. The list is returned by value because the
        // picker ends with this call.
        TriangulationPicker p(positions, cameras, helper, triangulation);
        p.intersectRay(0, vertex, extent);
        return p.getResult();
    }
    // The side of a crossing is the cell the line leaves on its way from the camera, and the other
    // side is the cell it enters. The arc of a face therefore runs from near to far.
    int near(const Crossing& c) const { return triangulation.getFace(c.face).getTetrahedronIdx(c.side); }
    int far(const Crossing& c) const { return triangulation.getFace(c.face).getTetrahedronIdx(1 - c.side); }

    Eigen::Matrix3Xd cameras;
    std::vector<VisibilityList> visibility;
    std::unique_ptr<Graph> graph;
    int vertex = -1;
};

} // namespace

TEST(TriangulationWorker, RefusesNegativeParametersAndSkipsUnusableRays)
{
    WorkerFixture f;
    ASSERT_GE(f.vertex, 0);
    f.visibility[std::size_t(f.vertex)] = {VisibilityEntry{0, 1.0f}};
    VeskTest::LogCapture log;
    // A negative sigma or delta stops the run before anything is added, even though the record
    // itself is usable.
    f.run(1, 1, -0.1, 0.001);
    EXPECT_TRUE(log.contains("TriangulationWorker::run - Invalid sigma."));
    EXPECT_EQ(f.total(), 0.0);
    f.run(1, 1, 0.1, -0.001);
    EXPECT_TRUE(log.contains("TriangulationWorker::run - Invalid delta."));
    EXPECT_EQ(f.total(), 0.0);

    // A record of weight 0, another camera's record, and a point at the
    // camera centre add nothing.
    f.visibility[std::size_t(f.vertex)] = {VisibilityEntry{1, 1.0f}, VisibilityEntry{0, 0.0f}};
    f.run(1, 1, 0.1, 0.001);
    EXPECT_EQ(f.total(), 0.0);
    f.visibility[std::size_t(f.vertex)] = {VisibilityEntry{0, 1.0f}};
    // The ray now has length zero and no direction.
    f.cameras.col(0) = f.positions.col(f.vertex);
    f.run(1, 1, 0.1, 0.001);
    EXPECT_EQ(f.total(), 0.0);
}

TEST(TriangulationWorker, OnlyTheFirstRecordOfACameraCounts)
{
    WorkerFixture f;
    f.visibility[std::size_t(f.vertex)] = {VisibilityEntry{0, 0.5f}};
    f.run(1, 1, 0.05, 0.001);
    const double once = f.total();
    EXPECT_GT(once, 0.0);
    f.visibility[std::size_t(f.vertex)] = {VisibilityEntry{0, 0.5f}, VisibilityEntry{0, 1.0f}};
    f.run(1, 1, 0.05, 0.001);
    // Exact equality is intended: were the second record added or preferred, the total would be
    // larger.
    EXPECT_EQ(f.total(), once);
}

// Sigma equal to the distance of one crossing in front of the vertex: that
// face's arc gets 1 - exp(-1/2) and the cell beyond it a thousandth of that
// as outside capacity; with sigma 0 every weight stays the record's.
TEST(TriangulationWorker, FaceWeightsFollowTheDistanceFromThePoint)
{
    WorkerFixture f;
    f.visibility[std::size_t(f.vertex)] = {VisibilityEntry{0, 1.0f}};
    const Eigen::Vector3d O = f.cameras.col(0), P = f.positions.col(f.vertex);
    const double length = (P - O).norm();
    const std::vector<Crossing> all = f.crossings(0.0);
    const Crossing* pick = nullptr;
    // Ends on the last crossing in front of the vertex with t below 0.95. That bound keeps sigma
    // at no less than 5% of the ray's length.
    for (const Crossing& c : all)
        if (c.t > 0.0 && c.t < 0.95)
            pick = &c;
    ASSERT_NE(pick, nullptr);
    // The ray has t = 0 at the camera and t = 1 at the point, so the crossing is (1 - t) * length
    // away from the point. With that as sigma the weight is about 0.393, and the outside capacity
    // about 0.000393.
    const double sigma = (1.0 - pick->t) * length;
    f.run(1, 1, sigma, 0.001);
    const float expected = float(1.0 - std::exp(-0.5));
    EXPECT_NEAR(f.graph->getCapacity(f.near(*pick), f.far(*pick)), expected, 1e-6);
    EXPECT_NEAR(f.graph->getSourceCapacity(f.far(*pick)), 0.001 * expected, 1e-9);

    // Beta is 2 and alpha 3, so the two ends of the ray can be told apart.
    f.run(2, 3, 0.0, 0.001);
    const std::vector<Crossing> r = f.crossings(0.0);
    int front = 0;
    for (const Crossing& c : r) {
        if (c.t > 0.0 && c.t < 1.0) {
            ++front;
            EXPECT_FLOAT_EQ(f.graph->getCapacity(f.near(c), f.far(c)), 3.0f);
        }
    }
    // The cell where the line enters gets alpha, the cell behind the point
    // beta; the faces behind add nothing at extent 0.
    EXPECT_FLOAT_EQ(f.graph->getSourceCapacity(f.near(r.front())), 3.0f);
    EXPECT_FLOAT_EQ(f.graph->getSinkCapacity(f.near(r.back())), 2.0f);
    // Each front face adds its arc of 3 and 0.003 of source capacity, and the ends add 3 and 2.
    // Ten front faces would give 30.03 + 5 = 35.03. Checking the total shows that nothing was
    // added elsewhere.
    EXPECT_NEAR(f.graph->getTotalCapacity(), 3.0 * front * 1.001 + 3.0 + 2.0, 1e-4);
}
