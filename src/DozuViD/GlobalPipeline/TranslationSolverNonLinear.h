#pragma once
// Camera centres from relative translation directions and known global
// rotations. Every pair k = (i, j, t) gives the residual
//   r_k = c_i - c_j - s_k R_j^T t
// with its own scale s_k >= 1; the smallest view of the pairs is held at
// the origin. The smoothed L1 cost sum sqrt(r^2 + 1e-12) over all residual
// coordinates is minimised by iteratively reweighted least squares, each
// step one bound-constrained quadratic program (VeskCore::QpSolver).
#include <cstdint>
#include <map>
#include <vector>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "DozuViD/GlobalPipeline/RelativePose.h"

namespace DozuViD {

class TranslationSolverNonLinear {
public:
    typedef Eigen::SparseMatrix<double, Eigen::ColMajor, int> SparseMatrix;

    struct Options {
        // Cap of the QP iteration limit, which doubles from 10 (20, 40, 80,
        // ...). With the unit penalty of the QP solver the reweighted steps
        // need 150 to 350 iterations once the weights spread to 1e6 (40 views,
        // 2 % direction noise), so 200 stopped most of them short.
        std::int32_t maxQpIterations = 1000;
        std::int32_t maxIrlsIterations = 50; // reweighting iterations
    };

    struct Summary {
        bool succeeded = false;
        bool converged = false; // |x - x_prev| fell below 1e-6
        std::int32_t iterations = 0;
        std::int32_t variables = 0;
        double cost = 0.0; // sum of sqrt(r^2 + 1e-12) at the result
        std::int32_t qpSolves = 0;          // quadratic programs solved
        std::int32_t qpIterationLimits = 0; // of them, stopped at the full cap maxQpIterations
    };

    // Reads the pairs' views and translations and the rotations now; keeps
    // no reference to them. Non-positive options report "Invalid input", and
    // so does a pair whose view has no rotation (every solve then fails).
    TranslationSolverNonLinear(const Options& options, const RelativePoses& pairs, const Rotations& rotations);

    // Writes the centre of every view of the pairs into positions (indexed
    // by view; others keep their entries). False after "Could not solve.",
    // with positions untouched, when a QP fails or a view of the pairs has
    // no entry in positions.
    bool solve(Positions& positions);

    const Summary& getSummary() const { return mSummary; }
    // The variables of the last solve: centres (3 per view but the held
    // one, ascending view), then one scale per pair.
    const Eigen::VectorXd& getSolution() const { return mX; }
    // Column of pair k's scale.
    std::int32_t scaleColumn(std::size_t k) const { return mPairColumn[k]; }

private:
    void setupVariables(const RelativePoses& pairs);
    void buildSystem(const RelativePoses& pairs, const Rotations& rotations);
    void buildNormalPattern();
    void updateNormalMatrix(const Eigen::VectorXd& weights);
    void updateWeights(Eigen::VectorXd& weights) const;

    Options mOptions;
    bool mValid = false; // every view of the pairs has a rotation
    std::vector<std::int32_t> mPairColumn;
    // View index -> first of its three columns, -3 for the held view.
    std::map<std::int32_t, std::int32_t> mViewColumn;
    SparseMatrix mA;
    // Lower triangle of A^T W A on a fixed pattern, and its terms: entry
    // `index` of the values takes (a_ki w_k) a_kj of row k, rows ascending,
    // as the sparse product sums them.
    struct NormalTerm {
        std::int32_t row;
        std::int32_t index;
        double first;
        double second;
    };
    SparseMatrix mP;
    std::vector<NormalTerm> mNormalTerms;
    Eigen::VectorXd mX;
    Summary mSummary;
};

} // namespace DozuViD
