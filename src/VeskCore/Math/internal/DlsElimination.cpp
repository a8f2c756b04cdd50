/*
 * Solves the fixed-pattern elimination in two stages. The constructor probes the matrix builder
 * with numbered values, finds a row and column order that makes the trailing block
 * lower-triangular by blocks, and stores each nonzero as a small (row, column, source) record.
 * Each later call replays those records on 64 actual values: it solves block by block from the
 * first to the last, then subtracts the coupling from the basis corner. The records do not change
 * after construction, and a call keeps its numbers in local storage.
 */
#include "VeskCore/Math/internal/DlsElimination.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/internal/DlsSolver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace VeskCore {
namespace Math {

namespace {

// The basis monomials come first in rows and columns, so M11 starts at (27, 27) and has 93 rows.
constexpr int kSize = 120;
constexpr int kBasis = 27;
constexpr int kRest = kSize - kBasis;

// Largest diagonal block the pattern may have (it has 33).
constexpr int kMaxBlock = 40;

} // namespace

const DlsElimination& DlsElimination::instance()
{
    // Built on the first call; if the constructor throws, the next call tries again.
    static const DlsElimination elimination;
    return elimination;
}

DlsElimination::DlsElimination()
{
    // The pattern with the index of every entry's value: each value is its
    // own index plus one.
    double f[3][20], u[4];
    // Counting from one keeps value 0 apart from an empty entry: f[1][3] is 24, which sourceAt
    // turns into 23 = 20 * 1 + 3, while an empty entry gives -1. This relies on the builder
    // placing its inputs unscaled and unsummed.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 20; ++i)
            f[k][i] = 1.0 + 20 * k + i;
    for (int i = 0; i < 4; ++i)
        u[i] = 61.0 + i;
    std::vector<double> M(kSize * kSize);
    dlsMacaulayMatrix(M.data(), f[0], f[1], f[2], u);
    const auto sourceAt = [&](int r, int c) { return static_cast<int>(M[r + kSize * c]) - 1; };

    std::vector<std::vector<int>> rowCols(kRest);
    for (int r = 0; r < kRest; ++r)
        for (int c = 0; c < kRest; ++c)
            if (sourceAt(kBasis + r, kBasis + c) >= 0)
                rowCols[r].push_back(c);

    // A perfect matching of the rows of M11 to its columns (augmenting paths).
    std::vector<int> rowOfCol(kRest, -1);
    for (int r = 0; r < kRest; ++r) {
        // Cleared for each new row, so one search tries a column at most once and the recursion
        // ends.
        std::vector<char> seen(kRest, 0);
        const std::function<bool(int)> augment = [&](int row) {
            for (const int c : rowCols[row]) {
                if (seen[c])
                    continue;
                seen[c] = 1;
                // A taken column is still usable if its present row can move. With row 0 on column
                // 0 and row 1 having only column 0, row 0 moves to column 1 and row 1 gets column
                // 0.
                if (rowOfCol[c] < 0 || augment(rowOfCol[c])) {
                    rowOfCol[c] = row;
                    return true;
                }
            }
            return false;
        };
        // Without a full matching, M11 is singular whatever the values are.
        VESK_THROW_CHECK(augment(r), "The Macaulay pattern is structurally singular.");
    }
    std::vector<int> colOfRow(kRest);
    for (int c = 0; c < kRest; ++c)
        colOfRow[rowOfCol[c]] = c;

    // Row r depends on the rows matched to its other columns; Tarjan's
    // components come out with every dependence in an earlier one, so in
    // that order the permuted M11 is block lower-triangular.
    std::vector<int> index(kRest, -1), low(kRest, 0), stack, order;
    std::vector<char> onStack(kRest, 0);
    int counter = 0;
    mBlockStart.push_back(0);
    const std::function<void(int)> connect = [&](int v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        onStack[v] = 1;
        for (const int c : rowCols[v]) {
            // The row's own matched column leads back to v itself, which leaves low[v] unchanged.
            const int w = rowOfCol[c];
            if (index[w] < 0) {
                connect(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack[w]) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        // v is the first visited row of its component, so everything above it on the stack belongs
        // to the same block.
        if (low[v] == index[v]) {
            int w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[w] = 0;
                order.push_back(w);
            } while (w != v);
            mBlockStart.push_back(static_cast<int>(order.size()));
        }
    };
    for (int v = 0; v < kRest; ++v)
        if (index[v] < 0)
            connect(v);

    // Position p of the permuted M11 holds row order[p] and column colOfRow[order[p]].
    std::vector<int> rowPosition(kRest), colPosition(kRest), blockOf(kRest);
    // A row and its matched column share a position, which puts the matched entries on the
    // diagonal: if order[5] is 40 and colOfRow[40] is 12, row 40 and column 12 both go to position
    // 5.
    for (int p = 0; p < kRest; ++p) {
        rowPosition[order[p]] = p;
        colPosition[colOfRow[order[p]]] = p;
    }
    for (int b = 0; b + 1 < static_cast<int>(mBlockStart.size()); ++b) {
        mLargestBlock = std::max(mLargestBlock, mBlockStart[b + 1] - mBlockStart[b]);
        for (int p = mBlockStart[b]; p < mBlockStart[b + 1]; ++p)
            blockOf[p] = b;
    }
    // multiplicationMatrix keeps a block in a fixed array of this size.
    VESK_THROW_CHECK(mLargestBlock <= kMaxBlock, "A diagonal block of %d exceeds %d.", mLargestBlock, kMaxBlock);

    // Bytes are enough: positions reach 92 and source indices 63.
    const auto entry = [](int r, int c, int s) {
        return Entry{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s)};
    };
    std::vector<std::vector<Entry>> diagonal(blockCount()), below(blockCount());
    for (int r = 0; r < kRest; ++r) {
        const int pr = rowPosition[r];
        for (const int c : rowCols[r]) {
            const int pc = colPosition[c];
            // An entry to the right of its block would need unknowns that are not solved yet.
            VESK_THROW_CHECK(blockOf[pc] <= blockOf[pr], "The permuted pattern is not block lower-triangular.");
            (blockOf[pc] == blockOf[pr] ? diagonal : below)[blockOf[pr]].push_back(
                entry(pr, pc, sourceAt(kBasis + r, kBasis + c)));
        }
        for (int c = 0; c < kBasis; ++c)
            if (sourceAt(kBasis + r, c) >= 0)
                mRight.push_back(entry(pr, c, sourceAt(kBasis + r, c)));
    }
    for (int b = 0; b < blockCount(); ++b) {
        mDiagonalStart.push_back(static_cast<int>(mDiagonal.size()));
        mBelowStart.push_back(static_cast<int>(mBelow.size()));
        mDiagonal.insert(mDiagonal.end(), diagonal[b].begin(), diagonal[b].end());
        mBelow.insert(mBelow.end(), below[b].begin(), below[b].end());
    }
    // The closing entry lets the last block read its end at b + 1 like the others.
    mDiagonalStart.push_back(static_cast<int>(mDiagonal.size()));
    mBelowStart.push_back(static_cast<int>(mBelow.size()));
    for (int r = 0; r < kBasis; ++r) {
        for (int c = 0; c < kBasis; ++c)
            if (sourceAt(r, c) >= 0)
                mCorner.push_back(entry(r, c, sourceAt(r, c)));
        for (int c = 0; c < kRest; ++c)
            if (sourceAt(r, kBasis + c) >= 0)
                mTop.push_back(entry(r, colPosition[c], sourceAt(r, kBasis + c)));
    }
}

// When a pivot is zero S is left untouched; when the result is not finite S has already been
// overwritten.
bool DlsElimination::multiplicationMatrix(const double* source, Eigen::Matrix<double, 27, 27>& S) const
{
    // X = M11^-1 M10 by rows of the permuted M11: on entry row p holds the
    // right-hand side of position p, after its block the unknowns of the
    // column at p.
    Eigen::Matrix<double, kBasis, kRest> X = Eigen::Matrix<double, kBasis, kRest>::Zero();
    for (const Entry& e : mRight)
        X(e.col, e.row) = source[e.source];

    double A[kMaxBlock * kMaxBlock];
    for (int b = 0; b < blockCount(); ++b) {
        const int start = mBlockStart[b];
        const int m = mBlockStart[b + 1] - start;
        // These columns lie in earlier blocks, so X already holds their solved unknowns.
        for (int k = mBelowStart[b]; k < mBelowStart[b + 1]; ++k) {
            const Entry& e = mBelow[k];
            X.col(e.row) -= source[e.source] * X.col(e.col);
        }
        // The block, row-major, by Gaussian elimination with partial pivoting.
        std::fill(A, A + m * m, 0.0);
        for (int k = mDiagonalStart[b]; k < mDiagonalStart[b + 1]; ++k) {
            const Entry& e = mDiagonal[k];
            A[(e.row - start) * m + (e.col - start)] = source[e.source];
        }
        for (int k = 0; k < m; ++k) {
            int pivot = k;
            for (int r = k + 1; r < m; ++r)
                if (std::fabs(A[r * m + k]) > std::fabs(A[pivot * m + k]))
                    pivot = r;
            // Only an exact zero ends the call here; a NaN compares unequal to zero and passes.
            if (!(A[pivot * m + k] != 0.0))
                return false;
            if (pivot != k) {
                // Entries left of column k are not read again, so only the tail is swapped. The
                // right-hand sides move with their rows, while the unknowns keep their order
                // because no columns are exchanged.
                std::swap_ranges(A + k * m + k, A + k * m + m, A + pivot * m + k);
                X.col(start + k).swap(X.col(start + pivot));
            }
            const double inverse = 1.0 / A[k * m + k];
            for (int r = k + 1; r < m; ++r) {
                const double factor = A[r * m + k] * inverse;
                if (factor == 0.0)
                    continue;
                for (int c = k + 1; c < m; ++c)
                    A[r * m + c] -= factor * A[k * m + c];
                X.col(start + r) -= factor * X.col(start + k);
            }
        }
        // Back substitution from the last row turns the block's right-hand sides into its
        // unknowns, which later blocks and mTop read.
        for (int k = m - 1; k >= 0; --k) {
            for (int c = k + 1; c < m; ++c)
                if (A[k * m + c] != 0.0)
                    X.col(start + k) -= A[k * m + c] * X.col(start + c);
            X.col(start + k) /= A[k * m + k];
        }
    }

    S.setZero();
    for (const Entry& e : mCorner)
        S(e.row, e.col) = source[e.source];
    for (const Entry& e : mTop)
        S.row(e.row) -= source[e.source] * X.col(e.col).transpose();
    return S.allFinite();
}

} // namespace Math
} // namespace VeskCore
