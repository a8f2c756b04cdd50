#pragma once
// The Schur complement of the DLS solver's 120x120 Macaulay matrix onto its
// 27 basis monomials, S = M00 - M01 M11^-1 M10 (M11 the trailing 93x93
// block), on the fixed sparsity of dlsMacaulayMatrix: M11's rows and
// columns are permuted once to block lower-triangular form (a perfect
// matching of rows to columns, then the strongly connected components of
// the rows' dependences), so that each call factors only the diagonal
// blocks (33, 26, 18, 9, 3 and single entries) with partial pivoting and
// substitutes the rest entry by entry, with no allocation.
#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskCore {
namespace Math {

class DlsElimination {
public:
    // The elimination of the builder's pattern, made once.
    static const DlsElimination& instance();

    // S from the builder's 64 values (f1, f2, f3 then u); false when a
    // pivot vanishes or S is not finite.
    bool multiplicationMatrix(const double* source, Eigen::Matrix<double, 27, 27>& S) const;

    int blockCount() const { return static_cast<int>(mBlockStart.size()) - 1; }
    int largestBlock() const { return mLargestBlock; }

private:
    DlsElimination();

    // An entry of M: row and column (after the permutation where they lie
    // in M11, else as in M) and the index of its value in the source.
    struct Entry {
        std::uint8_t row;
        std::uint8_t col;
        std::uint8_t source;
    };
    std::vector<int> mBlockStart;        // positions in the permuted M11, one past the last at the end
    std::vector<Entry> mDiagonal;        // M11 inside a diagonal block, by block
    std::vector<Entry> mBelow;           // M11 left of a diagonal block, by the row's block
    std::vector<int> mDiagonalStart;     // per block, into mDiagonal
    std::vector<int> mBelowStart;        // per block, into mBelow
    std::vector<Entry> mRight;           // M10: permuted row, column 0-26
    std::vector<Entry> mCorner;          // M00
    std::vector<Entry> mTop;             // M01: row 0-26, permuted column
    int mLargestBlock = 0;
};

} // namespace Math
} // namespace VeskCore
