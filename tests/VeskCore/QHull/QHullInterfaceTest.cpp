/*
 * Checks a hull and Delaunay wrapper against the qhull command-line programs, where these are
 * installed, and against properties that need no outside program, such as orientation, empty
 * results for degenerate input and equal results under threads. Points are the columns of a d by n
 * matrix, and results are flat lists of column indices, d + 1 to a simplex. Both sides' answers
 * are turned into sets before comparison, because they may list vertices and simplices in
 * different orders.
 */
#include "VeskCore/QHull/QHullInterface.h"

#include "support/LogCapture.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using VeskCore::QHullInterface;

namespace {

// Fills column by column, Eigen's default storage order. A seed repeats its points from run to
// run, though another standard library may draw other values.
Eigen::MatrixXd randomHullPoints(int d, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(-10.0, 10.0);
    Eigen::MatrixXd m(d, n);
    for (int i = 0; i < d * n; ++i)
        m.data()[i] = uni(rng);
    return m;
}

bool haveTool(const char* name)
{
    const std::string cmd = std::string("command -v ") + name + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Runs a qhull tool on the points and returns its standard output.
std::string runTool(const std::string& tool, const Eigen::MatrixXd& pts)
{
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test programs running at once apart, but calls within one process share
    // the name and so have to follow one another.
    const std::string in = (dir / ("vesk_qhull_in_" + std::to_string(::getpid()) + ".txt")).string();
    {
        // The inner block closes the stream, so the whole file is written out before the tool
        // reads it.
        std::ofstream f(in);
        // Seventeen significant digits carry a double through text unchanged, so both sides work
        // on the same coordinates.
        f.precision(17);
        f << pts.rows() << "\n" << pts.cols() << "\n";
        for (int j = 0; j < pts.cols(); ++j) {
            for (int i = 0; i < pts.rows(); ++i)
                f << pts(i, j) << " ";
            f << "\n";
        }
    }
    std::string out;
    FILE* p = popen((tool + " < " + in).c_str(), "r");
    if (p) {
        char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, got);
        pclose(p);
    }
    std::filesystem::remove(in);
    return out;
}

// Reads "count" then count lines of integers.
std::vector<std::vector<int>> readIndexLines(const std::string& text, bool firstIsCount = true)
{
    std::istringstream is(text);
    std::vector<std::vector<int>> result;
    std::string line;
    bool first = firstIsCount;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::vector<int> v;
        int x;
        while (ls >> x)
            v.push_back(x);
        // The count line is dropped without being compared with the number of lines that follow.
        if (first) {
            first = false;
            continue;
        }
        if (!v.empty())
            result.push_back(v);
    }
    return result;
}

// Sorting inside each group of k makes vertex order irrelevant: with k = 3, {4, 2, 0, 1, 2, 4}
// becomes {0, 2, 4} and {1, 2, 4}. Equal simplices merge, and a trailing group shorter than k is
// left out.
std::set<std::vector<int>> simplexSet(const std::vector<std::int32_t>& flat, int k)
{
    std::set<std::vector<int>> s;
    for (std::size_t i = 0; i + k <= flat.size(); i += k) {
        std::vector<int> v(flat.begin() + i, flat.begin() + i + k);
        std::sort(v.begin(), v.end());
        s.insert(v);
    }
    return s;
}

} // namespace

TEST(QHullInterface, HullAgreesWithTheQhullTool)
{
    if (!haveTool("qhull"))
        GTEST_SKIP() << "qhull command-line tool not installed";
    for (int d : {2, 3}) {
        const Eigen::MatrixXd pts = randomHullPoints(d, 200, 5 + d);
        QHullInterface hull(pts);
        std::vector<std::int32_t> ours = hull.computeAndGetConvexHull();
        std::set<int> mine(ours.begin(), ours.end());
        EXPECT_EQ(mine.size(), ours.size()) << "each vertex once";

        std::set<int> theirs;
        for (const auto& line : readIndexLines(runTool("qhull Fx", pts)))
            theirs.insert(line[0]);
        EXPECT_FALSE(theirs.empty());
        EXPECT_EQ(mine, theirs) << "d = " << d;

        std::vector<std::int32_t> viaOut;
        hull.computeAndGetConvexHull(viaOut);
        EXPECT_EQ(viaOut, ours);
    }
}

TEST(QHullInterface, DelaunayAgreesWithTheQhullTool)
{
    if (!haveTool("qdelaunay"))
        GTEST_SKIP() << "qdelaunay command-line tool not installed";
    for (int d : {2, 3}) {
        Eigen::MatrixXd pts = randomHullPoints(d, 150, 17 + d);
        if (d == 3)
            pts.row(2) = pts.row(2) * 0.01 + Eigen::RowVectorXd::Constant(pts.cols(), 500.0); // a flat slab far away
        QHullInterface qh(pts);
        std::int32_t ridges = -1;
        const auto flat = qh.computeAndGetDelaunayTriangulation(false, false, 0.0, &ridges);
        ASSERT_EQ(flat.size() % (d + 1), 0u);
        const auto mine = simplexSet(flat, d + 1);
        // A simplex listed twice would merge in the set and make this product too small.
        EXPECT_EQ(mine.size() * (d + 1), flat.size());
        EXPECT_GE(ridges, 0);

        std::set<std::vector<int>> theirs;
        for (auto line : readIndexLines(runTool("qdelaunay i", pts))) {
            std::sort(line.begin(), line.end());
            theirs.insert(line);
        }
        EXPECT_EQ(mine, theirs) << "d = " << d;

        // Without joggle the working coordinates are the input.
        EXPECT_LT((qh.getTriangulationCoords() - pts).cwiseAbs().maxCoeff(), 1e-9 * pts.cwiseAbs().maxCoeff());
    }
}

TEST(QHullInterface, OrientedTetrahedraFaceOutwards)
{
    const Eigen::MatrixXd pts = randomHullPoints(3, 120, 99);
    QHullInterface qh(pts);
    const auto plain = qh.computeAndGetDelaunayTriangulation(false, false, 0.0, nullptr);
    const auto oriented = qh.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
    // The loop compares both results at equal offsets, so the two calls have to list the
    // tetrahedra in the same order.
    ASSERT_EQ(plain.size(), oriented.size());
    ASSERT_FALSE(oriented.empty());
    int swapped = 0;
    for (std::size_t t = 0; t < oriented.size(); t += 4) {
        const Eigen::Vector3d a = pts.col(oriented[t]), b = pts.col(oriented[t + 1]), c = pts.col(oriented[t + 2]),
                              e = pts.col(oriented[t + 3]);
        const Eigen::Vector3d g = 0.25 * (a + b + c + e);
        // The normal of a, b, c must point away from the centroid. With a = (0,0,0), b = (1,0,0),
        // c = (0,1,0) and e = (0,0,-1) the normal is (0,0,1), g is (0.25,0.25,-0.25) and the
        // product is -0.25; with e at (0,0,1) it would be 0.25, and exchanging b and c turns the
        // sign.
        EXPECT_LE((b - a).cross(c - a).dot(g - a), 0.0);
        // Orientation may exchange the two middle vertices; the first and last stay where they
        // were.
        swapped += oriented[t + 1] != plain[t + 1];
        EXPECT_EQ(oriented[t], plain[t]);
        EXPECT_EQ(oriented[t + 3], plain[t + 3]);
    }
    EXPECT_GT(swapped, 0) << "qhull's own order is not oriented";
}

TEST(QHullInterface, DegenerateInputsGiveEmptyResults)
{
    {
        VeskTest::LogCapture log;
        // Three points are one short of the d + 1 = 4 that a simplex in 3-D needs. The capture is
        // created first because the constructor already logs.
        QHullInterface few(Eigen::MatrixXd::Random(3, 3));
        EXPECT_TRUE(log.contains("Invalid coords in QHullInterface"));
        EXPECT_TRUE(few.computeAndGetConvexHull().empty());
        EXPECT_TRUE(log.contains("Invalid coords in computeAndGetConvexHull"));
        std::int32_t ridges = 7;
        EXPECT_TRUE(few.computeAndGetDelaunayTriangulation(true, false, 0.0, &ridges).empty());
        EXPECT_TRUE(log.contains("Invalid coords in computeAndGetDelaunayTriangulation"));
        EXPECT_EQ(ridges, 0);
        QHullInterface line(Eigen::MatrixXd::Random(1, 5));
        EXPECT_TRUE(line.computeAndGetConvexHull().empty());
    }
    // d + 1 independent points: a hull of all of them, no triangulation.
    {
        Eigen::MatrixXd tet(3, 4);
        tet << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
        QHullInterface qh(tet);
        auto hull = qh.computeAndGetConvexHull();
        std::sort(hull.begin(), hull.end());
        EXPECT_EQ(hull, (std::vector<std::int32_t>{0, 1, 2, 3}));
        VeskTest::LogCapture log;
        // Qhull triangulates by taking a hull one dimension up, where a first simplex needs d + 2
        // = 5 points.
        EXPECT_TRUE(qh.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr).empty());
        EXPECT_TRUE(log.contains("qhull failed"));
    }
    // Collinear (2-D) and coplanar (3-D) points: qhull fails, the process goes on.
    {
        Eigen::MatrixXd collinear(2, 6);
        Eigen::MatrixXd coplanar(3, 8);
        for (int i = 0; i < 6; ++i) {
            collinear(0, i) = i;
            collinear(1, i) = 2.0 * i + 1.0;
        }
        // Points on a grid three wide, with z = 0.5x + 0.25y; column 7 is (1, 2, 1).
        for (int i = 0; i < 8; ++i)
            coplanar.col(i) = Eigen::Vector3d(i % 3, i / 3, 0.5 * (i % 3) + 0.25 * (i / 3));
        for (const Eigen::MatrixXd& pts : {collinear, coplanar}) {
            VeskTest::LogCapture log;
            QHullInterface qh(pts);
            EXPECT_TRUE(qh.computeAndGetConvexHull().empty());
            std::int32_t ridges = 5;
            EXPECT_TRUE(qh.computeAndGetDelaunayTriangulation(false, false, 0.0, &ridges).empty());
            EXPECT_EQ(ridges, 0);
            EXPECT_EQ(log.count("qhull failed"), 2);
        }
    }
}

// The four square corners lie on one circle, so their Delaunay cell is no triangle and the plain
// output keeps just {1, 2, 4}, three indices. Joggling moves the points slightly, the square
// splits in two, and three triangles give nine indices.
TEST(QHullInterface, CocircularSquareIsDroppedUnlessJoggled)
{
    Eigen::MatrixXd pts(2, 5);
    pts << 0, 1, 1, 0, 3, 0, 0, 1, 1, 0.5;
    QHullInterface qh(pts);
    const auto plain = qh.computeAndGetDelaunayTriangulation(false, false, 0.0, nullptr);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_NE(std::find(plain.begin(), plain.end(), 4), plain.end());
    // Zero and negative amounts both mean no joggle.
    for (double joggle : {-1.0, 0.0})
        EXPECT_EQ(qh.computeAndGetDelaunayTriangulation(false, false, joggle, nullptr).size(), 3u);

    const auto joggled = qh.computeAndGetDelaunayTriangulation(false, false, 1e-6, nullptr);
    EXPECT_EQ(joggled.size(), 9u);
    const Eigen::MatrixXd used = qh.getTriangulationCoords();
    ASSERT_EQ(used.rows(), 2);
    ASSERT_EQ(used.cols(), 5);
    EXPECT_LT((used - pts).cwiseAbs().maxCoeff(), 1e-3);
    EXPECT_GT((used - pts).cwiseAbs().maxCoeff(), 0.0);
}

TEST(QHullInterface, ConcurrentCallsAgreeWithSerialOnes)
{
    std::vector<Eigen::MatrixXd> sets;
    std::vector<std::vector<std::int32_t>> serial;
    for (int i = 0; i < 6; ++i) {
        sets.push_back(randomHullPoints(3, 400, 1000 + i));
        QHullInterface qh(sets.back());
        serial.push_back(qh.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr));
    }
    // Sized before the threads start, so each thread writes its own slot and nothing is
    // reallocated beneath it.
    std::vector<std::vector<std::int32_t>> parallel(sets.size()), hulls(sets.size());
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it while the threads run; the rest
    // is captured by reference and outlives them thanks to the joins.
    for (std::size_t i = 0; i < sets.size(); ++i)
        threads.emplace_back([&, i] {
            QHullInterface qh(sets[i]);
            for (int rep = 0; rep < 3; ++rep) {
                parallel[i] = qh.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
                hulls[i] = qh.computeAndGetConvexHull();
            }
        });
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(parallel[i], serial[i]);
        EXPECT_FALSE(hulls[i].empty());
    }
}
