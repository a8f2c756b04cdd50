/*
 * Turns the relative rotations of view pairs into one rotation per view. estimate() points mPairs
 * and mRotations at the caller's data, and the private stages read and write through them. The
 * spanning tree fills the rotations first; mA is then built once, since it depends on the pairs
 * alone. Both solvers repeat one cycle: computeResiduals() refreshes mB from the current
 * rotations, a solve gives the step mX, and applyStep() folds it into the rotations, which leaves
 * mB stale until the next refresh.
 */
#include "DozuViD/GlobalPipeline/RobustRotationEstimator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <Eigen/Geometry>
#include <Eigen/SparseCholesky>
#include <lemon/kruskal.h>
#include <lemon/list_graph.h>

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/L1Solver.h"
#include "VeskCore/Math/MathUtils.h"

namespace DozuViD {

namespace {

// 2 acos(w) of a unit quaternion, w clamped to [-1, 1].
double angleOf(const Eigen::Quaterniond& q) { return 2.0 * std::acos(std::min(1.0, std::max(-1.0, q.w()))); }

} // namespace

RobustRotationEstimator::RobustRotationEstimator(const Options& options) : mOptions(options) {}

double RobustRotationEstimator::rotationAngle(const Eigen::Matrix3d& M)
{
    const Eigen::Quaterniond q(M);
    return q.vec().squaredNorm() < 1e-24 ? 0.0 : angleOf(q);
}

Eigen::Vector3d RobustRotationEstimator::rotationMatrixToVector(const Eigen::Matrix3d& M)
{
    const Eigen::Quaterniond q(M);
    const double n2 = q.vec().squaredNorm();
    if (n2 < 1e-24)
        return Eigen::Vector3d::Zero();
    // When w is negative the angle exceeds pi: w = -0.5 gives 240 degrees about q / |q|, the same
    // rotation as 120 degrees about the opposite axis.
    return angleOf(q) * (q.vec() / std::sqrt(n2));
}

Eigen::Vector3d RobustRotationEstimator::residualRotationVector(const Eigen::Matrix3d& Rij, const Eigen::Matrix3d& Ri,
                                                                const Eigen::Matrix3d& Rj)
{
    // To first order, R_j Exp(x_j) = R_ij R_i Exp(x_i) makes x_j - x_i equal to this vector, hence
    // the -1 and +1 blocks of mA and steps that multiply from the right.
    return rotationMatrixToVector(Rj.transpose() * Rij * Ri);
}

Eigen::Matrix3d RobustRotationEstimator::rightMultiplyByRotationVector(const Eigen::Vector3d& v,
                                                                       const Eigen::Matrix3d& R)
{
    const double angle = v.norm();
    const Eigen::Vector3d axis =
        angle > std::numeric_limits<double>::epsilon() ? Eigen::Vector3d(v / angle) : Eigen::Vector3d::UnitX();
    return R * Eigen::AngleAxisd(angle, axis).toRotationMatrix();
}

bool RobustRotationEstimator::estimate(const RelativePoses& pairs, Rotations& rotations)
{
    mSummary = Summary();
    mPairs = &pairs;
    mRotations = &rotations;
    if (!initializeFromSpanningTree()) {
        VeskCore::logLine("Unable to compute initial rotation. Aborting.");
        return false;
    }
    const std::size_t n = rotations.size();
    VeskCore::logLine("Estimating ", static_cast<unsigned long long>(n), " global orientation from ",
                      static_cast<unsigned long long>(pairs.size()), " relative orientations ");
    // Adding one vector to every x_v leaves all differences x_j - x_i unchanged, so without a held
    // view the normal matrix would be singular. View 5, for instance, owns columns 12 to 14.
    mParameter.resize(n);
    for (std::size_t v = 0; v < n; ++v)
        mParameter[v] = static_cast<std::int32_t>(v) - 1;
    // The matrix needs mParameter, and this call also sizes mB, which computeResiduals() then
    // fills segment by segment.
    buildIncidenceMatrix();
    computeResiduals();
    mSummary.initialResidualNorm = mB.norm();

    runL1Regression();
    if (!runReweightedLeastSquares()) {
        VeskCore::logLine("Could not solve the least squares error step.");
        return false;
    }
    // The last applyStep() moved the rotations after mB was computed, so the final norm needs
    // fresh residuals.
    computeResiduals();
    mSummary.finalResidualNorm = mB.norm();
    mSummary.succeeded = true;
    VeskCore::logLine("Done.");
    return true;
}

bool RobustRotationEstimator::initializeFromSpanningTree()
{
    Rotations& R = *mRotations;
    VESK_CHECK(!R.empty(), false, "Invalid rotations");
    const RelativePoses& pairs = *mPairs;

    // Maximum spanning tree: Kruskal on the negated weights. Node k is the
    // k-th smallest view of the pairs.
    std::set<std::uint32_t> views;
    for (const RelativePose& p : pairs) {
        views.insert(p.firstView);
        views.insert(p.secondView);
    }
    VESK_CHECK(views.empty() || *views.rbegin() < R.size(), false, "Invalid graph");
    lemon::ListGraph graph;
    lemon::ListGraph::NodeMap<std::int32_t> position(graph);
    std::map<std::uint32_t, lemon::ListGraph::Node> nodeOf;
    std::vector<std::uint32_t> viewOf;
    for (const std::uint32_t v : views) {
        const lemon::ListGraph::Node node = graph.addNode();
        position[node] = static_cast<std::int32_t>(viewOf.size());
        nodeOf[v] = node;
        viewOf.push_back(v);
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, Eigen::Matrix3d> relative;
    lemon::ListGraph::EdgeMap<double> cost(graph);
    std::vector<lemon::ListGraph::Edge> edges;
    edges.reserve(pairs.size());
    for (const RelativePose& p : pairs) {
        // Both directions are stored because the walk below may cross a pair from either end. If a
        // pair is listed twice, the later rotation replaces the earlier one.
        relative[std::make_pair(p.firstView, p.secondView)] = p.rotation;
        relative[std::make_pair(p.secondView, p.firstView)] = p.rotation.transpose();
        const lemon::ListGraph::Edge e = graph.addEdge(nodeOf[p.firstView], nodeOf[p.secondView]);
        // Kruskal takes the cheapest edges first: weights 120 and 30 become -120 and -30, so the
        // pair with 120 is tried first.
        cost[e] = -static_cast<double>(p.weight);
        edges.push_back(e);
    }
    lemon::ListGraph::EdgeMap<bool> tree(graph, false);
    lemon::kruskal(graph, cost, tree);
    std::vector<std::vector<std::int32_t>> adjacency(viewOf.size());
    for (const lemon::ListGraph::Edge e : edges) {
        if (!tree[e])
            continue;
        const std::int32_t a = position[graph.u(e)], b = position[graph.v(e)];
        adjacency[static_cast<std::size_t>(a)].push_back(b);
        adjacency[static_cast<std::size_t>(b)].push_back(a);
        ++mSummary.treeEdges;
    }
    if (viewOf.empty())
        return true;

    // Breadth first from node 0; a node takes Q R_parent with Q the
    // relative rotation of (parent, node).
    R[viewOf[0]] = Eigen::Matrix3d::Identity();
    // Entries are (node, parent). A node gets its rotation when it is popped and meets its parent
    // among its neighbours; the parent was popped earlier, so its rotation is final. For the tree
    // 0-1-2, popping (0,0) queues (1,0), and popping (1,0) sets R_1 and queues (2,1). The root is
    // its own parent and has no such neighbour, so it keeps the identity.
    std::deque<std::pair<std::int32_t, std::int32_t>> queue;
    queue.emplace_back(0, 0);
    while (!queue.empty()) {
        const std::int32_t node = queue.front().first;
        const std::int32_t parent = queue.front().second;
        for (const std::int32_t next : adjacency[static_cast<std::size_t>(node)]) {
            if (next != parent) {
                queue.emplace_back(next, node);
                continue;
            }
            const std::uint32_t from = viewOf[static_cast<std::size_t>(parent)];
            const std::uint32_t to = viewOf[static_cast<std::size_t>(node)];
            const auto it = relative.find(std::make_pair(from, to));
            VESK_CHECK(it != relative.end(), false, "Invalid graph");
            R[to] = it->second * R[from];
        }
        queue.pop_front();
    }
    return true;
}

void RobustRotationEstimator::buildIncidenceMatrix()
{
    const RelativePoses& pairs = *mPairs;
    const Eigen::Index n = static_cast<Eigen::Index>(mRotations->size());
    const Eigen::Index m = static_cast<Eigen::Index>(pairs.size());
    const Eigen::Index columns = std::max<Eigen::Index>(0, 3 * (n - 1));
    mX = Eigen::VectorXd::Zero(columns);
    mB = Eigen::VectorXd::Zero(3 * m);
    std::vector<Eigen::Triplet<double, int>> triplets;
    triplets.reserve(static_cast<std::size_t>(6 * m));
    // Pair k fills rows 3k to 3k + 2. Pair 2 between views 0 and 3 gives rows 6 to 8 with only +1
    // entries in columns 6 to 8, because view 0 has no columns.
    for (Eigen::Index k = 0; k < m; ++k) {
        const RelativePose& p = pairs[static_cast<std::size_t>(k)];
        const std::int32_t pi = mParameter[p.firstView];
        const std::int32_t pj = mParameter[p.secondView];
        for (int c = 0; c < 3; ++c) {
            const int row = static_cast<int>(3 * k + c);
            if (pi != -1)
                triplets.emplace_back(row, 3 * pi + c, -1.0);
            if (pj != -1)
                triplets.emplace_back(row, 3 * pj + c, 1.0);
        }
    }
    mA.resize(3 * m, columns);
    mA.setFromTriplets(triplets.begin(), triplets.end());
}

void RobustRotationEstimator::computeResiduals()
{
    const RelativePoses& pairs = *mPairs;
    const Rotations& R = *mRotations;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const RelativePose& p = pairs[k];
        mB.segment<3>(static_cast<Eigen::Index>(3 * k)) =
            residualRotationVector(p.rotation, R[p.firstView], R[p.secondView]);
    }
}

void RobustRotationEstimator::applyStep()
{
    Rotations& R = *mRotations;
    for (std::size_t v = 0; v < R.size(); ++v) {
        const std::int32_t p = mParameter[v];
        if (p != -1)
            R[v] = rightMultiplyByRotationVector(mX.segment<3>(3 * p), R[v]);
    }
}

void RobustRotationEstimator::runL1Regression()
{
    VeskCore::L1Solver::Settings settings;
    settings.maxIterations = 5;
    settings.rho = 1.0;
    settings.alpha = 1.0;
    settings.absTol = 1e-4;
    settings.relTol = 0.01;
    VeskCore::L1Solver solver(settings, mA);
    mX.setZero();
    // mA stays the same, so one solver serves every round and only b changes. Its iteration limit
    // doubles after each round, 5, 10, 20 and so on, spending little effort while the
    // linearisation is still rough.
    for (std::int32_t i = 1; i <= mOptions.maxL1Iterations; ++i) {
        computeResiduals();
        solver.solve(mB, &mX);
        applyStep();
        mSummary.l1Iterations = i;
        // mB still holds the residual from before this step, so convergence is noticed one round
        // after the rotations have reached it.
        if (mB.norm() < 0.001) {
            mSummary.l1Converged = true;
            VeskCore::logLine("L1 Converged in ", i, " iterations.");
            break;
        }
        solver.setMaxIterations(2 * solver.getMaxIterations());
    }
}

bool RobustRotationEstimator::runReweightedLeastSquares()
{
    static const double sigma = VeskCore::Math::degreesToRadians(3.0);
    const SparseMatrix At = mA.transpose();
    Eigen::SimplicialLDLT<SparseMatrix> ldlt;
    // Reweighting changes the values of A^T W A but not its pattern, so the symbolic analysis is
    // done once and each round only factorises.
    ldlt.analyzePattern(At * mA);
    Eigen::VectorXd weights(mA.rows());
    for (std::int32_t it = 0; it < mOptions.maxIrlsIterations; ++it) {
        const Eigen::VectorXd previous = mX;
        computeResiduals();
        const Eigen::VectorXd e = mA * mX - mB;
        // Relative to a zero residual the weight falls as (sigma^2 / (e^2 + sigma^2))^2: a quarter
        // at 3 degrees and a hundredth at 9, so outlying pairs hardly pull on the solution.
        for (Eigen::Index r = 0; r < e.size(); ++r) {
            const double d = e(r) * e(r) + sigma * sigma;
            weights(r) = sigma / (d * d);
        }
        const SparseMatrix AtW = At * weights.asDiagonal();
        const SparseMatrix AtWA = AtW * mA;
        ldlt.factorize(AtWA);
        mSummary.irlsIterations = it + 1;
        if (ldlt.info() != Eigen::Success) {
            VeskCore::logLine("Failed to factorize the least squares system.");
            return false;
        }
        mX = ldlt.solve(AtW * mB);
        applyStep();
        // The test compares successive steps, not their size: they must differ by less than 0.001
        // in norm. With a single view mX is empty and there is nothing to iterate.
        if (mX.size() == 0 || (previous - mX).squaredNorm() < 1e-6) {
            mSummary.irlsConverged = true;
            return true;
        }
    }
    // Running out of rounds still counts as success; irlsConverged stays false to tell the cases
    // apart.
    return true;
}

} // namespace DozuViD
