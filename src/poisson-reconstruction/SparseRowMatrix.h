#pragma once
// Rows of (column, value) entries of single precision, each row its own
// block (or, in contiguous mode, all rows in one block of fixed capacity),
// with the products, conjugate gradients and Gauss-Seidel sweeps of the
// multigrid solve.
#include <cstdint>
#include <vector>

namespace Poisson {

struct MatrixEntry {
    std::int32_t column;
    float value;
};

class SparseRowMatrix {
public:
    SparseRowMatrix() = default;
    ~SparseRowMatrix() { resize(0); }
    SparseRowMatrix(const SparseRowMatrix&) = delete;
    SparseRowMatrix& operator=(const SparseRowMatrix&) = delete;

    bool contiguous = false;
    int maxEntriesPerRow = 0;
    int rows = 0;
    int* rowSizes = nullptr;
    MatrixEntry** rowEntries = nullptr;
    // Contiguous mode: the block that holds every row.
    MatrixEntry* block = nullptr;

    void resize(int newRows);
    // Contiguous storage of `capacity` entries per row; row r is stored at
    // place order[r] of the block when an order is given.
    void resizeContiguous(int newRows, int capacity, const int* order = nullptr);
    void setRowSize(int row, int count);

    // out = M v (+ mean(v) in every entry).
    void multiply(const float* v, float* out, int threads) const;
    void multiplyAddMean(const float* v, float* out, int threads) const;
    // Conjugate gradients from x; returns the iterations run.
    int solveCG(const float* b, int iterations, float* x, float eps, bool addMean, int threads) const;
    // One Gauss-Seidel sweep over colour groups of row numbers; returns the
    // rows visited.
    int relaxGS(const std::vector<std::vector<int>>& groups, const float* b, float* x, bool forward, int threads) const;
};

using RowArrayMatrix = SparseRowMatrix;

} // namespace Poisson
