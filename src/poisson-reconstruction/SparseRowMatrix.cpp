/*
 * Keeps the rows of a sparse matrix in malloc'd memory and runs the solver's kernels over them. A
 * resize sets the row count, setRowSize gives a row its length, and the entries are then written
 * through rowEntries. Conjugate gradients is built on the two products, while the Gauss-Seidel
 * sweep works on the rows directly. A row size of zero marks a row whose pointer must not be read.
 */
#include "poisson-reconstruction/SparseRowMatrix.h"

#include "poisson-reconstruction/PoissonError.h"

#include <cstdlib>
#include <vector>

namespace Poisson {

void SparseRowMatrix::resize(int newRows)
{
    if (rows > 0) {
        // In contiguous mode the row pointers lead into the one block, so they must not be freed
        // one by one.
        if (contiguous) {
            std::free(block);
            block = nullptr;
        } else {
            for (int r = 0; r < rows; ++r)
                if (rowSizes[r] && rowEntries[r]) {
                    std::free(rowEntries[r]);
                    rowEntries[r] = nullptr;
                }
        }
        std::free(rowEntries);
        std::free(rowSizes);
        rowEntries = nullptr;
        rowSizes = nullptr;
    }
    rows = newRows;
    if (newRows) {
        // The zeroed sizes mark the rows as empty; the pointers from malloc stay uninitialised
        // until a row gets its storage.
        rowSizes = static_cast<int*>(std::calloc(newRows, sizeof(int)));
        rowEntries = static_cast<MatrixEntry**>(std::malloc(sizeof(MatrixEntry*) * newRows));
        if (!rowSizes || !rowEntries)
            fail("[ERROR] Failed to allocate memory\n");
    }
    contiguous = false;
    maxEntriesPerRow = 0;
}

void SparseRowMatrix::resizeContiguous(int newRows, int capacity, const int* order)
{
    resize(newRows);
    if (!newRows)
        return;
    // Set after resize, which clears both fields and needs the old mode to free the old rows.
    contiguous = true;
    maxEntriesPerRow = capacity;
    block = static_cast<MatrixEntry*>(std::malloc(sizeof(MatrixEntry) * std::size_t(newRows) * capacity));
    if (!block)
        fail("[ERROR] Failed to allocate memory\n");
    // The order must be a permutation of 0 to newRows - 1, or rows would overlap or leave the
    // block. The size_t product avoids int overflow: place 3,000,000 at capacity 1,000 starts at
    // entry 3,000,000,000.
    for (int r = 0; r < newRows; ++r)
        rowEntries[r] = block + std::size_t(order ? order[r] : r) * capacity;
}

// In per-row mode the old entries are dropped and the new ones start uninitialised; in contiguous
// mode just the count changes.
void SparseRowMatrix::setRowSize(int row, int count)
{
    if (contiguous) {
        if (count > maxEntriesPerRow)
            fail("[ERROR] Cannot set row size on contiguous matrix: %d<=%d\n", count, maxEntriesPerRow);
        rowSizes[row] = count;
        return;
    }
    if (row < 0 || row >= rows)
        return;
    if (rowSizes[row] && rowEntries[row]) {
        std::free(rowEntries[row]);
        rowEntries[row] = nullptr;
    }
    if (count > 0) {
        rowEntries[row] = static_cast<MatrixEntry*>(std::malloc(sizeof(MatrixEntry) * count));
        if (!rowEntries[row])
            fail("[ERROR] Failed to allocate memory\n");
    }
    rowSizes[row] = count;
}

// The output must not overlap v, which other rows still read while this one is written.
void SparseRowMatrix::multiply(const float* v, float* out, int threads) const
{
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int r = 0; r < rows; ++r) {
        float s = 0.0f;
        const MatrixEntry* e = rowEntries[r];
        for (int k = 0; k < rowSizes[r]; ++k)
            s += e[k].value * v[e[k].column];
        out[r] = s;
    }
}

// Acts as M plus a matrix filled with 1/rows. Where M maps constant vectors to zero, they now map
// to themselves, which removes that null space for conjugate gradients.
void SparseRowMatrix::multiplyAddMean(const float* v, float* out, int threads) const
{
    double sum = 0.0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : sum)
    for (int r = 0; r < rows; ++r)
        sum += v[r];
    const float mean = rows ? float(sum / rows) : 0.0f;
    multiply(v, out, threads);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int r = 0; r < rows; ++r)
        out[r] += mean;
}

int SparseRowMatrix::solveCG(const float* b, int iterations, float* x, float eps, bool addMean, int threads) const
{
    const int n = rows;
    std::vector<float> r(n), d(n), q(n);
    auto op = [&](const float* v, float* out) {
        if (addMean)
            multiplyAddMean(v, out, threads);
        else
            multiply(v, out, threads);
    };
    auto dot = [&](const float* a, const float* c) {
        double s = 0.0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : s)
        for (int i = 0; i < n; ++i)
            s += double(a[i]) * c[i];
        return s;
    };
    op(x, r.data());
    for (int i = 0; i < n; ++i) {
        r[i] = b[i] - r[i];
        d[i] = r[i];
    }
    double delta = dot(r.data(), r.data());
    const double eps2 = double(eps) * eps;
    if (delta < eps2)
        return 0;
    const double delta0 = delta;
    int it = 0;
    // Delta is a squared norm, so eps is squared too. With eps 0.001 and a starting residual of
    // length 10, the loop ends once the length is at most 0.01.
    while (delta > eps2 * delta0) {
        op(d.data(), q.data());
        const float alpha = float(delta / dot(d.data(), q.data()));
        for (int i = 0; i < n; ++i)
            x[i] += alpha * d[i];
        // The cheap update below gathers rounding error, so iterations 50, 100 and so on recompute
        // the residual from x.
        if (it % 50 == 49) {
            op(x, r.data());
            for (int i = 0; i < n; ++i)
                r[i] = b[i] - r[i];
        } else {
            for (int i = 0; i < n; ++i)
                r[i] -= alpha * q[i];
        }
        const double deltaNew = dot(r.data(), r.data());
        const float beta = float(deltaNew / delta);
        for (int i = 0; i < n; ++i)
            d[i] = r[i] + beta * d[i];
        delta = deltaNew;
        if (++it >= iterations)
            break;
    }
    return it;
}

int SparseRowMatrix::relaxGS(const std::vector<std::vector<int>>& groups, const float* b, float* x, bool forward,
                             int threads) const
{
    int visited = 0;
    const int count = int(groups.size());
    for (int g = 0; g < count; ++g) {
        const std::vector<int>& group = groups[forward ? g : count - 1 - g];
        const int n = int(group.size());
        visited += n;
#pragma omp parallel for num_threads(threads) schedule(static)
        // Rows of one group are updated at once, so none may have an entry in another's column; x
        // would be read while it changes.
        for (int k = 0; k < n; ++k) {
            const int r = group[k];
            const int size = rowSizes[r];
            if (!size)
                continue;
            const MatrixEntry* e = rowEntries[r];
            // The diagonal must be the row's first entry; the sums below start at entry 1.
            const float a = e[0].value;
            if (a == 0.0f)
                continue;
            // Four partial sums break the dependency chain of the accumulation.
            float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
            int i = 1;
            // With size 8, entries 1 to 4 go through this loop and 5 to 7 through the next.
            for (; i + 3 < size; i += 4) {
                s0 += e[i].value * x[e[i].column];
                s1 += e[i + 1].value * x[e[i + 1].column];
                s2 += e[i + 2].value * x[e[i + 2].column];
                s3 += e[i + 3].value * x[e[i + 3].column];
            }
            for (; i < size; ++i)
                s0 += e[i].value * x[e[i].column];
            x[r] = (b[r] - ((s0 + s1) + (s2 + s3))) / a;
        }
    }
    return visited;
}

} // namespace Poisson
