/*
 * Fits the template in three stages, all driven by run(): it scales mesh and targets into one
 * common frame, picks at most one target per vertex, then lets L-BFGS minimise over 12 transform
 * values per vertex. The minimiser calls back into evaluate(), which reads the template, targets,
 * edges, fixed flags and correspondences as members, so run() has to fill these first. The
 * resulting transforms are applied to the scaled template and mapped back to mesh coordinates at
 * the end.
 */
#include "VeskCore/Math/MeshTemplateFitter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <lbfgs.h>

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

namespace VeskCore {

namespace {

// The instance pointer is the `this` that run() hands to lbfgs(), which is what makes the cast
// valid.
lbfgsfloatval_t evaluateCallback(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, const int, const lbfgsfloatval_t)
{
    return static_cast<MeshTemplateFitter*>(instance)->evaluate(x, g);
}

int progressCallback(void*, const lbfgsfloatval_t*, const lbfgsfloatval_t*, const lbfgsfloatval_t fx,
                     const lbfgsfloatval_t, const lbfgsfloatval_t, const lbfgsfloatval_t, int, int k, int)
{
    logLine("Iteration: ", k, " (fx = ", static_cast<double>(fx), ")");
    // Zero tells the minimiser to carry on; a nonzero value would cancel it.
    return 0;
}

} // namespace

// The angle limit is kept as a cosine so that run() can compare it with a dot product: 60 degrees
// gives 0.5, and a pair of unit normals with a smaller dot product is further apart than that.
MeshTemplateFitter::MeshTemplateFitter(Mesh& mesh, const Eigen::MatrixXd& targets, int fixBoundary, double maxNormalAngle,
                                       double dataWeight, double smoothnessWeight)
    : mMesh(&mesh), mFixBoundary(fixBoundary), mNormalLimit(std::cos(3.141592653589793 * maxNormalAngle / 180.0)),
      mDataWeight(dataWeight), mSmoothnessWeight(smoothnessWeight)
{
    if (targets.rows() == 3 || targets.rows() == 6)
        mTargets = targets.topRows(3);
    if (targets.rows() == 6)
        mTargetNormals = targets.bottomRows(3);
}

MeshTemplateFitter::~MeshTemplateFitter() = default;

double MeshTemplateFitter::dataTerm(const double* x, std::size_t i) const
{
    const std::int32_t c = mCorrespondence[i];
    // A fixed vertex, or one that no target chose, adds no data energy; the second kind is still
    // moved by the smoothness term.
    if (mFixed[i] || c < 0)
        return 0.0;
    const Eigen::Index v = static_cast<Eigen::Index>(i);
    double sum = 0.0;
    for (int r = 0; r < 3; ++r) {
        // Row r of the 3x4 transform starts at x[4 * r] and ends with its translation, so r = 1
        // reads x[4] to x[7].
        const double moved = x[4 * r] * mTemplate(0, v) + x[4 * r + 1] * mTemplate(1, v) + x[4 * r + 2] * mTemplate(2, v) + x[4 * r + 3];
        const double d = moved - mTargets(r, c);
        sum += d * d;
    }
    return mDataWeight * sum;
}

double MeshTemplateFitter::smoothTerm(const double* xa, const double* xb) const
{
    double sum = 0.0;
    for (int k = 0; k < 12; ++k) {
        const double d = xa[k] - xb[k];
        sum += d * d;
    }
    return mSmoothnessWeight * sum;
}

double MeshTemplateFitter::evaluate(const double* x, double* gradient)
{
    // Each transform enters its own data term and the terms of its edges, nothing else. The
    // gradient therefore re-evaluates just those local terms for a shifted value, not the whole
    // energy.
    const std::size_t n = static_cast<std::size_t>(mTemplate.cols());
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        energy += dataTerm(x + 12 * i, i);
    for (Eigen::Index e = 0; e < mEdges.cols(); ++e) {
        const std::int32_t a = mEdges(0, e), b = mEdges(1, e);
        if (a < 0 || b < 0) {
            logLine("Invalid indices!");
            continue;
        }
        // An edge with a fixed end is left out here and in the gradient below, so fixed vertices
        // do not pull on their neighbours. The two loops must skip the same edges, or the gradient
        // would not belong to the energy.
        if (!mFixed[static_cast<std::size_t>(a)] && !mFixed[static_cast<std::size_t>(b)])
            energy += smoothTerm(x + 12 * a, x + 12 * b);
    }
    if (!gradient)
        return energy;

    // Cleared first because the data and edge loops both add into it.
    std::fill(gradient, gradient + 12 * n, 0.0);
    double shifted[12];
    const double h = mStep;
    for (std::size_t i = 0; i < n; ++i) {
        const double* xi = x + 12 * i;
        const double base = dataTerm(xi, i);
        for (int k = 0; k < 12; ++k) {
            std::copy(xi, xi + 12, shifted);
            shifted[k] += h;
            // Forward difference of one local term. For a smoothness term with difference 0.5 and
            // weight 2 the quotient is about 2, which matches the derivative 2 * 2 * 0.5. For a
            // fixed vertex both values are 0, and so is the slope.
            gradient[12 * i + k] += (dataTerm(shifted, i) - base) / h;
        }
    }
    for (Eigen::Index e = 0; e < mEdges.cols(); ++e) {
        const std::int32_t a = mEdges(0, e), b = mEdges(1, e);
        if (a < 0 || b < 0) {
            logLine("Invalid indices!");
            continue;
        }
        if (mFixed[static_cast<std::size_t>(a)] || mFixed[static_cast<std::size_t>(b)])
            continue;
        const double* xa = x + 12 * a;
        const double* xb = x + 12 * b;
        const double base = smoothTerm(xa, xb);
        for (int k = 0; k < 12; ++k) {
            std::copy(xa, xa + 12, shifted);
            shifted[k] += h;
            gradient[12 * a + k] += (smoothTerm(shifted, xb) - base) / h;
        }
        for (int k = 0; k < 12; ++k) {
            std::copy(xb, xb + 12, shifted);
            shifted[k] += h;
            gradient[12 * b + k] += (smoothTerm(xa, shifted) - base) / h;
        }
    }
    return energy;
}

void MeshTemplateFitter::run()
{
    Mesh& mesh = *mMesh;
    // Removes deleted elements so that the indices run without gaps from 0; the matrices below are
    // sized by the element counts and addressed by idx().
    mesh.garbage_collection(true, true, true);
    requestMissingNormals(mesh);
    mesh.update_normals();
    if (mesh.n_vertices() == 0 || mesh.n_edges() == 0) {
        logLine("Template error!");
        return;
    }
    if (mTargets.cols() == 0) {
        logLine("Data error!");
        return;
    }

    logLine("Initializing...");
    const Eigen::Index n = static_cast<Eigen::Index>(mesh.n_vertices());
    mTemplate.resize(3, n);
    mTemplateNormals.resize(3, n);
    for (auto v : mesh.vertices()) {
        const Mesh::Point& p = mesh.point(v);
        const Mesh::Normal& q = mesh.normal(v);
        mTemplate.col(v.idx()) << p[0], p[1], p[2];
        mTemplateNormals.col(v.idx()) << q[0], q[1], q[2];
    }
    mEdges.resize(2, static_cast<Eigen::Index>(mesh.n_edges()));
    // Negative entries are what evaluate() recognises as unusable edges.
    mEdges.setConstant(-1);
    for (auto e : mesh.edges()) {
        // The two halfedges of an edge point in opposite directions, so their end vertices are the
        // two ends of the edge.
        mEdges(0, e.idx()) = mesh.to_vertex_handle(mesh.halfedge_handle(e, 0)).idx();
        mEdges(1, e.idx()) = mesh.to_vertex_handle(mesh.halfedge_handle(e, 1)).idx();
    }
    mFixed.assign(static_cast<std::size_t>(n), 0);
    if (mFixBoundary)
        for (auto v : mesh.vertices())
            if (mesh.is_boundary(v))
                mFixed[static_cast<std::size_t>(v.idx())] = 1;

    // Into the unit cube, the longest side of the template's box from 0 to
    // 1. A template that is a single point keeps its scale.
    const Eigen::Vector3d lo = mTemplate.rowwise().minCoeff(), hi = mTemplate.rowwise().maxCoeff();
    mScale = (hi - lo).maxCoeff();
    if (!(mScale > 0.0))
        mScale = 1.0;
    // Centres the shorter sides in the cube. For a box of 4 by 2 starting at the origin the scale
    // is 4 and the offset is (0, -1), so x runs from 0 to 1 and y from 0.25 to 0.75.
    const Eigen::Vector3d offset = 0.5 * (lo + hi) - Eigen::Vector3d::Constant(0.5 * mScale);
    for (int k = 0; k < 3; ++k)
        mOffset[k] = offset[k];
    mTemplate = (mTemplate.colwise() - offset) / mScale;
    // The targets take the template's offset and scale, not their own, so their position relative
    // to it is kept. Uniform scaling and shifting leave the normals as they are.
    Eigen::MatrixXd targets = (mTargets.colwise() - offset) / mScale;

    // Each vertex follows the nearest of the targets whose nearest vertex it
    // is (ties: the earlier target).
    mCorrespondence.assign(static_cast<std::size_t>(n), -1);
    std::vector<double> best(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    {
        const NFKdTree<double, 3> tree(mTemplate);
        std::vector<std::size_t> index(1);
        std::vector<double> distance(1);
        for (Eigen::Index i = 0; i < targets.cols(); ++i) {
            const Eigen::Vector3d query = targets.col(i);
            if (computeKNN(tree, query.data(), distance, index, 1, 0.0f, true) == 0)
                continue;
            const std::size_t v = index[0];
            // Without target normals the angle test is skipped. A rejected target is dropped, not
            // offered to its second nearest vertex.
            if (mTargetNormals.cols() > 0 &&
                mTargetNormals.col(i).dot(mTemplateNormals.col(static_cast<Eigen::Index>(v))) < mNormalLimit)
                continue;
            if (distance[0] < best[v]) {
                best[v] = distance[0];
                mCorrespondence[v] = static_cast<std::int32_t>(i);
            }
        }
    }
    // dataTerm() subtracts these from the scaled template, so they must be in the same frame
    // before the minimiser starts. The column order is unchanged, which keeps the correspondences
    // valid.
    mTargets = targets;

    mVariables.assign(static_cast<std::size_t>(12 * n), 0.0);
    // Entries 0, 5 and 10 of each block are the diagonal of the 3x3 part, so every transform
    // starts as the identity and the smoothness energy starts at 0.
    for (Eigen::Index i = 0; i < n; ++i)
        for (int r = 0; r < 3; ++r)
            mVariables[static_cast<std::size_t>(12 * i + 5 * r)] = 1.0;
    mGradient.assign(static_cast<std::size_t>(12 * n), 0.0);

    logLine("Computing...");
    lbfgs_parameter_t parameters;
    lbfgs_parameter_init(&parameters);
    parameters.max_iterations = 200;
    const int count = static_cast<int>(12 * n);
    // The minimiser works on its own buffer from lbfgs_malloc, which has to be released with
    // lbfgs_free.
    lbfgsfloatval_t* x = lbfgs_malloc(count);
    if (!x)
        throw std::bad_alloc();
    std::copy(mVariables.begin(), mVariables.end(), x);
    lbfgsfloatval_t energy = 0;
    lbfgs(count, x, &energy, evaluateCallback, progressCallback, this, &parameters);
    std::copy(x, x + count, mVariables.begin());
    lbfgs_free(x);

    // Applies each transform in the scaled frame, then undoes scale and offset. A fixed vertex had
    // a zero gradient throughout, so its transform is still the identity and its position returns
    // unchanged up to rounding.
    for (auto v : mesh.vertices()) {
        const double* t = &mVariables[static_cast<std::size_t>(12 * v.idx())];
        const Eigen::Vector3d p = mTemplate.col(v.idx());
        Mesh::Point out;
        for (int r = 0; r < 3; ++r)
            out[r] = static_cast<float>(mScale * (t[4 * r] * p[0] + t[4 * r + 1] * p[1] + t[4 * r + 2] * p[2] + t[4 * r + 3]) +
                                        mOffset[r]);
        mesh.set_point(v, out);
    }
}

} // namespace VeskCore
