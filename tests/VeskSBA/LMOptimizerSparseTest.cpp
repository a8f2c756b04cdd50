/*
 * Checks the sparse Levenberg-Marquardt optimiser on problems whose exact answer can be computed
 * independently. The fixture supplies constant Jacobian blocks and a linear residual, and keeps
 * the parameters itself: the optimiser reads them through the residual and Jacobian callbacks and
 * moves them through the update, save and restore callbacks. The tests then compare the end state,
 * the summary and the captured log with a normal-equation solution, a hand-computed damping value
 * or the expected stop reason. Index vectors are handed over by pointer, so they are declared
 * before the problem that uses them and outlive it.
 */
#include "VeskSBA/LMOptimizerSparse.h"

#include "support/LogCapture.h"

using VeskTest::LogCapture;

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using VeskSBA::LMOptimizerSparse;
using VeskSBA::VectorBlockArray;

// r_i = Ac_i c + Ap_i p + Ai_i s - m_i: a linear problem over 2-blocks of
// cameras and points and a shared intrinsic vector s.
class LinearProblem : public LMOptimizerSparse {
public:
    // Only cams sets the number of blocks built here; pts is not indexed. That lets SizeChecks
    // construct a problem whose two index vectors differ in length without reading past the
    // shorter one.
    LinearProblem(int cameras, int points, int intrinsics, const std::vector<int>* cams, const std::vector<int>* pts,
                  unsigned seed)
        : LMOptimizerSparse(2, cameras, 2, points, 2, intrinsics, cams, pts)
    {
        // Tests derive their expected figures from these same blocks, so none depends on which
        // particular numbers the generator yields.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        c.assign(static_cast<std::size_t>(cameras), Eigen::Vector2d::Zero());
        p.assign(static_cast<std::size_t>(points), Eigen::Vector2d::Zero());
        s = Eigen::VectorXd::Zero(intrinsics);
        for (std::size_t i = 0; i < cams->size(); ++i) {
            Eigen::Matrix2d a, b;
            a << u(rng), u(rng), u(rng), u(rng);
            b << u(rng), u(rng), u(rng), u(rng);
            Eigen::MatrixXd k(2, intrinsics);
            for (int j = 0; j < intrinsics; ++j)
                k.col(j) << u(rng), u(rng);
            // Entries of a lie in [-1, 1), so after the shift the diagonal lies in [1, 3) while
            // the off-diagonals stay within [-1, 1). The determinant is then at least 1 * 1 - 1 *
            // 1 = 0, and usually well above it, which keeps the normal equations solvable.
            Ac.push_back(a + 2.0 * Eigen::Matrix2d::Identity());
            Ap.push_back(b + 2.0 * Eigen::Matrix2d::Identity());
            Ai.push_back(k);
            m.emplace_back(u(rng) * 5.0, u(rng) * 5.0);
        }
    }

    // Evaluated at the current c, p and s, so its value changes after each update or restore. Both
    // the optimiser's callback and referenceSolution() use it, which keeps the two on the same
    // problem.
    Eigen::Vector2d residual(int i) const
    {
        const int cam = (*cameraIndex)[static_cast<std::size_t>(i)];
        const int pt = (*pointIndex)[static_cast<std::size_t>(i)];
        Eigen::Vector2d r = Ac[static_cast<std::size_t>(i)] * c[static_cast<std::size_t>(cam)] +
                            Ap[static_cast<std::size_t>(i)] * p[static_cast<std::size_t>(pt)] - m[static_cast<std::size_t>(i)];
        if (s.size() > 0)
            r += Ai[static_cast<std::size_t>(i)] * s;
        return r;
    }

    // Free parameters in the whole-system order.
    Eigen::VectorXd freeParameters() const
    {
        // Held blocks are the leading ones of each kind, so skipping the first fc, fp and fi
        // leaves the free ones. With 5 cameras, 9 points, 3 intrinsics and one of each held, the
        // vector has 8 + 16 + 2 = 26 entries. The order must match the columns in
        // referenceSolution(), which adds its step to this vector.
        int fc, fp, fi;
        getFixedCounts(fc, fp, fi);
        std::vector<double> v;
        for (std::size_t k = static_cast<std::size_t>(fc); k < c.size(); ++k)
            v.insert(v.end(), {c[k][0], c[k][1]});
        for (std::size_t k = static_cast<std::size_t>(fp); k < p.size(); ++k)
            v.insert(v.end(), {p[k][0], p[k][1]});
        for (int k = fi; k < s.size(); ++k)
            v.push_back(s[k]);
        return Eigen::Map<Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
    }

    // Least-squares solution of the free parameters from the normal
    // equations (Eigen's own sparse Cholesky), the fixed ones at their
    // current values.
    Eigen::VectorXd referenceSolution() const
    {
        // The residual is linear, so a single undamped Gauss-Newton step from any start reaches
        // the minimum: solve JtJ step = -Jt r and add the step to the free parameters.
        int fc, fp, fi;
        getFixedCounts(fc, fp, fi);
        // Column offsets: cameras start at 0, points at nc, intrinsics at nc + np. In the
        // 26-parameter case above these are 0, 8 and 24.
        const int nc = (cameraCount - fc) * 2, np = (pointCount - fp) * 2, ni = intrinsicCount - fi;
        std::vector<Eigen::Triplet<double>> entries;
        Eigen::VectorXd r(2 * observationCount);
        auto add = [&](int row, int col, const Eigen::MatrixXd& block) {
            for (int a = 0; a < block.rows(); ++a)
                for (int b = 0; b < block.cols(); ++b)
                    entries.emplace_back(row + a, col + b, block(a, b));
        };
        for (int i = 0; i < observationCount; ++i) {
            const int cam = (*cameraIndex)[static_cast<std::size_t>(i)];
            const int pt = (*pointIndex)[static_cast<std::size_t>(i)];
            // Held blocks get no columns, but their current values still enter through the
            // residual. The row is therefore filled even when both camera and point are held.
            r.segment(2 * i, 2) = residual(i);
            if (cam >= fc)
                add(2 * i, (cam - fc) * 2, Ac[static_cast<std::size_t>(i)]);
            if (pt >= fp)
                add(2 * i, nc + (pt - fp) * 2, Ap[static_cast<std::size_t>(i)]);
            // The held intrinsics come first, so the free ones are the last ni columns of the
            // block.
            if (ni > 0)
                add(2 * i, nc + np, Ai[static_cast<std::size_t>(i)].rightCols(ni));
        }
        Eigen::SparseMatrix<double> J(2 * observationCount, nc + np + ni);
        J.setFromTriplets(entries.begin(), entries.end());
        const Eigen::SparseMatrix<double> JtJ = J.transpose() * J;
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(JtJ);
        const Eigen::VectorXd step = solver.solve(-(J.transpose() * r));
        return freeParameters() + step;
    }

    std::vector<Eigen::Vector2d> c, p;
    Eigen::VectorXd s;
    std::vector<Eigen::Matrix2d> Ac, Ap;
    std::vector<Eigen::MatrixXd> Ai;
    std::vector<Eigen::Vector2d> m;
    // Counts entries into the callbacks. The parallel residual variant forwards to the serial one
    // and so adds one, not two. A count of zero proves that the optimiser returned before asking
    // for anything.
    int calls = 0;
    // When set, the update callbacks still run and count but drop the step, so the cost cannot
    // change.
    bool frozen = false;

protected:
    void computeResidualsParallel(VectorBlockArray& r) override { computeResiduals(r); }
    void computeResiduals(VectorBlockArray& r) override
    {
        ++calls;
        for (int i = 0; i < observationCount; ++i)
            r[i] = residual(i);
    }
    // The blocks come by value as maps, so assigning to them writes into the caller's storage. A
    // map cannot be resized: ib must be as wide as the whole intrinsic vector, held entries
    // included.
    void computeJacobian(BlockMap cb, BlockMap pb, BlockMap ib, int, int, int i) override
    {
        ++calls;
        cb = Ac[static_cast<std::size_t>(i)];
        pb = Ap[static_cast<std::size_t>(i)];
        if (ib.cols() > 0)
            ib = Ai[static_cast<std::size_t>(i)];
    }
    double getParameterNorm() override
    {
        ++calls;
        return 1.0;
    }
    // Adds a step to every camera, the held ones too, so d needs an entry per camera and a zero
    // step for each held one. The first test checks this by comparing the held values exactly.
    void updateCameras(const VectorBlockArray& d) override
    {
        ++calls;
        for (int k = 0; k < cameraCount && !frozen; ++k)
            c[static_cast<std::size_t>(k)] += d[k];
    }
    void updatePoints(const VectorBlockArray& d) override
    {
        ++calls;
        for (int k = 0; k < pointCount && !frozen; ++k)
            p[static_cast<std::size_t>(k)] += d[k];
    }
    void updateIntrinsics(const Eigen::VectorXd& d) override
    {
        ++calls;
        if (!frozen)
            s += d;
    }
    // Takes full copies, so later updates do not touch them. A restore needs an earlier save;
    // without one it would replace the parameters with empty vectors.
    void saveState() override
    {
        ++calls;
        saved = {c, p};
        savedS = s;
    }
    void restoreState() override
    {
        ++calls;
        c = saved.first;
        p = saved.second;
        s = savedS;
    }

private:
    std::pair<std::vector<Eigen::Vector2d>, std::vector<Eigen::Vector2d>> saved;
    Eigen::VectorXd savedS;
};

struct Layout {
    std::vector<int> cams, pts;
};

// Every point seen by three cameras; camera 0 (held) sees every third point.
Layout makeLayout(int cameras, int points)
{
    Layout l;
    for (int p = 0; p < points; ++p)
        for (int k = 0; k < 3; ++k) {
            // With 5 cameras, point 3 is seen by cameras 3, 0 and 2. With 4 cameras, k = 0 and k =
            // 2 give the same camera, so a camera-point pair occurs twice and its blocks must be
            // summed.
            l.cams.push_back((p + k * 2) % cameras);
            l.pts.push_back(p);
        }
    // One observation whose camera and point are both held: the free
    // intrinsics still move it.
    l.cams.push_back(0);
    l.pts.push_back(0);
    return l;
}

TEST(LMOptimizerSparse, ReachesTheLeastSquaresSolutionInBothModes)
{
    // A few cameras (a small reduced system), and enough for a sparse one.
    for (const auto& [cameras, points] : {std::pair<int, int>{5, 9}, {261, 522}}) {
        const Layout l = makeLayout(cameras, points);
        for (bool schur : {false, true}) {
            LinearProblem problem(cameras, points, 3, &l.cams, &l.pts, 3);
            problem.setFixedCounts(1, 1, 1);
            problem.setUseSchurComplement(schur);
            problem.setIterations(1, 60);
            // The reference does not depend on the solver mode, so both modes are held to the same
            // solution of the same seeded problem.
            const Eigen::VectorXd expected = problem.referenceSolution();
            const Eigen::Vector2d heldCamera = problem.c[0];
            const Eigen::Vector2d heldPoint = problem.p[0];
            EXPECT_TRUE(problem.optimize());
            EXPECT_LT((problem.freeParameters() - expected).cwiseAbs().maxCoeff(), 1e-8)
                << cameras << " cameras, schur " << schur << ": " << problem.getSummary().brief();
            EXPECT_EQ(problem.c[0], heldCamera);
            EXPECT_EQ(problem.p[0], heldPoint);
            EXPECT_EQ(problem.s[0], 0.0);
        }
    }
}

TEST(LMOptimizerSparse, NothingFreeReturnsAtOnce)
{
    const Layout l = makeLayout(3, 4);
    LinearProblem problem(3, 4, 2, &l.cams, &l.pts, 1);
    // The held counts equal the totals, which leaves no free parameter of any kind.
    problem.setFixedCounts(3, 4, 2);
    EXPECT_TRUE(problem.optimize());
    EXPECT_EQ(problem.getStatus(), 2);
    EXPECT_EQ(problem.getSummary().termination, VeskSBA::LMSummary::Termination::NothingToOptimize);
    EXPECT_EQ(problem.calls, 0);
}

TEST(LMOptimizerSparse, FirstLambdaIsTauTimesLargestScaledDiagonal)
{
    const Layout l = makeLayout(4, 5);
    LinearProblem problem(4, 5, 2, &l.cams, &l.pts, 5);
    problem.setTau(1e-3);
    problem.setIterations(1, 1);
    // Largest diagonal entry of U, V and Q with the Jacobian's columns
    // scaled by 1 / (1 + sqrt(d)): d / (1 + sqrt(d))^2.
    double expected = -1e30;
    {
        std::vector<Eigen::Matrix2d> U(4, Eigen::Matrix2d::Zero()), V(5, Eigen::Matrix2d::Zero());
        Eigen::MatrixXd Q = Eigen::MatrixXd::Zero(2, 2);
        for (std::size_t i = 0; i < l.cams.size(); ++i) {
            U[static_cast<std::size_t>(l.cams[i])] += problem.Ac[i].transpose() * problem.Ac[i];
            V[static_cast<std::size_t>(l.pts[i])] += problem.Ap[i].transpose() * problem.Ap[i];
            Q += problem.Ai[i].transpose() * problem.Ai[i];
        }
        // The scaled value grows with d but stays below 1: d = 4 gives 4 / (1 + 2)^2 = 0.444. The
        // expected first lambda is therefore below tau.
        auto scaled = [](const Eigen::MatrixXd& m) {
            const Eigen::ArrayXd d = m.diagonal().array();
            return (d / (1.0 + d.sqrt()).square()).maxCoeff();
        };
        for (auto& u : U)
            expected = std::max(expected, scaled(u));
        for (auto& v : V)
            expected = std::max(expected, scaled(v));
        expected = std::max(expected, scaled(Q));
    }
    problem.optimize();
    EXPECT_DOUBLE_EQ(problem.getSummary().initialLambda, 1e-3 * expected);
}

// The rejection that reaches the cap is counted as a rejected step but not as an iteration, hence
// the + 1 here and in the log counts. Costs are compared exactly because the parameters never
// move.
TEST(LMOptimizerSparse, UnchangedErrorIsRejectedUntilTheDampingCap)
{
    const Layout l = makeLayout(3, 4);
    LinearProblem problem(3, 4, 0, &l.cams, &l.pts, 9);
    problem.frozen = true; // every step leaves the error as it was: rho = 1
    problem.setIterations(1, 500);
    problem.setThresholds(1e-8, 0.0, 1e-8);
    problem.setVerbose(true);
    LogCapture log;
    EXPECT_TRUE(problem.optimize());
    const VeskSBA::LMSummary& s = problem.getSummary();
    EXPECT_EQ(s.termination, VeskSBA::LMSummary::Termination::DampingCap);
    EXPECT_EQ(problem.getStatus(), 0);
    EXPECT_EQ(s.acceptedSteps, 0);
    EXPECT_EQ(s.rejectedSteps, s.iterations + 1);
    EXPECT_EQ(s.finalCost, s.initialCost);
    // Exact comparison: lambda must end on the cap itself, not somewhere past it.
    EXPECT_EQ(s.finalLambda, 1e128);
    EXPECT_LT(s.iterations, 500);
    // The verbose lines of the run.
    EXPECT_EQ(log.count("SparseLM: Iteration = "), s.iterations + 1);
    EXPECT_EQ(log.count(" (Increasing Lambda) "), s.iterations + 1);
    EXPECT_TRUE(log.contains("LM Finished: Lambda reached maximum value."));
}

TEST(LMOptimizerSparse, StepThatRemovesTheErrorIsAccepted)
{
    // One free point, r = p - 1: with tau 0 the first step lands exactly on 1.
    std::vector<int> cams{0}, pts{0};
    LinearProblem problem(1, 1, 0, &cams, &pts, 1);
    problem.setFixedCounts(1, 0, 0);
    // Blocks are replaced after construction, which works because the callbacks read them when
    // called. From p = 0 the residual is (-1, 2), so the full step is (1, -2) and the squared
    // error falls from 5 to 0. The diagonal is 1, so its column scale 1 / (1 + 1) = 0.5 is exact
    // in binary and the results can be compared with equality.
    problem.Ac[0].setIdentity();
    problem.Ap[0].setIdentity();
    problem.m[0] = Eigen::Vector2d(1.0, -2.0);
    problem.setTau(0.0);
    problem.setIterations(1, 1);
    EXPECT_TRUE(problem.optimize());
    EXPECT_EQ(problem.p[0], Eigen::Vector2d(1.0, -2.0));
    EXPECT_EQ(problem.residual(0).squaredNorm(), 0.0);
    EXPECT_EQ(problem.getIterationCount(), 1);
    EXPECT_EQ(problem.getSummary().acceptedSteps, 1);
    EXPECT_EQ(problem.getSummary().finalCost, 0.0);
}

TEST(LMOptimizerSparse, SizeChecks)
{
    std::vector<int> cams{0, 0, 0}, pts{0, 0};
    {
        LogCapture log;
        std::vector<int> pts3{0, 0, 0};
        LinearProblem ok(1, 1, 0, &cams, &pts3, 1);
        EXPECT_EQ(log.count("Error in SparseLevenbergOptimizer constructor"), 0);
        // Two weights for three observations: the call is reported and the weights stay at one
        // each.
        ok.setWeights(Eigen::VectorXd::Constant(2, 3.0));
        EXPECT_EQ(log.count("Wrong weights size"), 1);
        EXPECT_EQ(ok.getWeights(), Eigen::VectorXd::Ones(3));
        ok.setWeights(std::vector<double>{1.0, 2.0, 3.0});
        EXPECT_EQ(ok.getWeights()[2], 3.0);
    }
    LogCapture log;
    std::vector<int> cams2{0, 0};
    // Three camera indices against two point indices. This object is only constructed: a residual
    // for its third observation would read past the end of pts.
    LinearProblem bad(1, 1, 0, &cams, &pts, 1);
    EXPECT_EQ(log.count("Error in SparseLevenbergOptimizer constructor"), 1);
    EXPECT_EQ(log.count("LMOptimizerSparse"), 1);
    (void)cams2;
}

} // namespace
