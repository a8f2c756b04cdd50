/*
 * Splits a sparse matrix product into a one-time symbolic part and a cheap numeric part. The
 * constructor finds which rows each column of P can hold and writes that pattern into P with zero
 * values. evaluate and evaluateParallel then refill the values column by column through
 * evaluateColumn, with the current values of A and B. A and B may change their values between
 * evaluations but not their patterns, because the entries of P are never rebuilt.
 */
#include "VeskSBA/SerializedSparseMatrixProduct.h"

#include "VeskCore/Assert.h"

#include <omp.h>

#include <algorithm>

namespace {

using Matrix = SerializedSparseMatrixProduct::Matrix;

} // namespace

SerializedSparseMatrixProduct::SerializedSparseMatrixProduct(const Matrix* a, const Matrix* b, Matrix* p,
                                                             bool lowerTriangle)
    : mA(a), mB(b), mP(p), mLowerTriangle(lowerTriangle ? 1 : 0), mValid(false)
{
    VESK_THROW_CHECK(a && b && p, "Invalid input");
    p->resize(a->rows(), b->cols());
    VESK_CHECK(a->cols() == b->rows(), , "Invalid input");
    const int rows = static_cast<int>(a->rows());
    const int cols = static_cast<int>(b->cols());

    // Pattern: the columns are independent; each thread lists the rows of its
    // columns with a marker per row, then the lists are joined in order.
    std::vector<int> outerIndex(static_cast<std::size_t>(cols) + 1, 0);
    std::vector<std::vector<int>> columnRows(static_cast<std::size_t>(cols));
    // With few entries in B one thread builds the pattern, as starting a team would cost more than
    // it saves.
    const bool parallel = b->nonZeros() > 20000;
#pragma omp parallel if (parallel)
    {
        // mark[i] == j means row i is already listed for column j. Column numbers differ, so the
        // marker needs no reset between the columns a thread takes.
        std::vector<int> mark(static_cast<std::size_t>(rows), -1);
#pragma omp for schedule(dynamic, 64)
        for (int j = 0; j < cols; ++j) {
            std::vector<int>& list = columnRows[static_cast<std::size_t>(j)];
            for (Matrix::InnerIterator bj(*b, j); bj; ++bj) {
                const int k = static_cast<int>(bj.index());
                for (Matrix::InnerIterator ak(*a, k); ak; ++ak) {
                    const int i = static_cast<int>(ak.index());
                    if (mLowerTriangle && i < j)
                        continue;
                    if (mark[static_cast<std::size_t>(i)] != j) {
                        mark[static_cast<std::size_t>(i)] = j;
                        list.push_back(i);
                    }
                }
            }
            // The rows were found in the order of B's entries; compressed storage wants them
            // ascending within a column.
            std::sort(list.begin(), list.end());
        }
    }
    // Column sizes 2, 0, 3 give the offsets 0, 2, 2, 5; an empty column has equal start and end.
    for (int j = 0; j < cols; ++j)
        outerIndex[static_cast<std::size_t>(j) + 1] =
            outerIndex[static_cast<std::size_t>(j)] + static_cast<int>(columnRows[static_cast<std::size_t>(j)].size());
    std::vector<int> innerIndex(static_cast<std::size_t>(outerIndex.back()));
    for (int j = 0; j < cols; ++j) {
        std::copy(columnRows[static_cast<std::size_t>(j)].begin(), columnRows[static_cast<std::size_t>(j)].end(),
                  innerIndex.begin() + outerIndex[static_cast<std::size_t>(j)]);
        // The swap with an empty vector frees the list's memory, which clear() would keep.
        std::vector<int>().swap(columnRows[static_cast<std::size_t>(j)]);
    }

    p->resize(rows, cols);
    p->resizeNonZeros(static_cast<Eigen::Index>(innerIndex.size()));
    std::copy(outerIndex.begin(), outerIndex.end(), p->outerIndexPtr());
    std::copy(innerIndex.begin(), innerIndex.end(), p->innerIndexPtr());
    std::fill(p->valuePtr(), p->valuePtr() + innerIndex.size(), 0.0);
    mValid = true;
}

SerializedSparseMatrixProduct::~SerializedSparseMatrixProduct() = default;

// Column j of P: the stored rows of the column are mapped to their value
// slots, the products are added into the slots. slot holds -1 for every row
// on entry and on exit.
void SerializedSparseMatrixProduct::evaluateColumn(int j, int* slot, double* scratch)
{
    const int* outer = mP->outerIndexPtr();
    const int* inner = mP->innerIndexPtr();
    double* values = mP->valuePtr();
    const int begin = outer[j];
    const int end = outer[j + 1];
    if (mLowerTriangle) {
        // Values are cleared here because the products below are added to them; otherwise the last
        // evaluation would remain in the sum.
        for (int e = begin; e < end; ++e) {
            slot[inner[e]] = e;
            values[e] = 0.0;
        }
        // The raw arrays are read as one run per column, from aOuter[k] to aOuter[k + 1], so A has
        // to be in compressed form.
        const int* aOuter = mA->outerIndexPtr();
        const int* aInner = mA->innerIndexPtr();
        const double* aValues = mA->valuePtr();
        for (Matrix::InnerIterator bj(*mB, j); bj; ++bj) {
            const double b = bj.value();
            const int k = static_cast<int>(bj.index());
            const int aEnd = aOuter[k + 1];
            // Rows of A are sorted: skip the ones above the diagonal.
            int e = static_cast<int>(std::lower_bound(aInner + aOuter[k], aInner + aEnd, j) - aInner);
            // Each remaining row is at or below j and belongs to the pattern, so its slot is set.
            // A row missing when the pattern was built would find -1 instead.
            for (; e < aEnd; ++e)
                values[slot[aInner[e]]] += aValues[e] * b;
        }
        for (int e = begin; e < end; ++e)
            slot[inner[e]] = -1;
        return;
    }
    // General mode: accumulate the column densely, then write the entries.
    for (Matrix::InnerIterator bj(*mB, j); bj; ++bj) {
        const double b = bj.value();
        for (Matrix::InnerIterator ak(*mA, bj.index()); ak; ++ak)
            scratch[ak.index()] += ak.value() * b;
    }
    // The stored rows include every row touched above, so zeroing just these leaves scratch all
    // zero for the next column without a pass over its full length.
    for (int e = begin; e < end; ++e) {
        values[e] = scratch[inner[e]];
        scratch[inner[e]] = 0.0;
    }
}

void SerializedSparseMatrixProduct::evaluate()
{
    if (!mValid)
        return;
    const int rows = static_cast<int>(mP->rows());
    std::vector<int> slot(static_cast<std::size_t>(rows), -1);
    std::vector<double> scratch(static_cast<std::size_t>(rows), 0.0);
    const int cols = static_cast<int>(mP->cols());
    for (int j = 0; j < cols; ++j)
        evaluateColumn(j, slot.data(), scratch.data());
}

void SerializedSparseMatrixProduct::evaluateParallel()
{
    if (!mValid)
        return;
    const int rows = static_cast<int>(mP->rows());
    const int cols = static_cast<int>(mP->cols());
#pragma omp parallel
    {
        // Each thread has its own work arrays, and a column writes only its own range of values,
        // so the loop needs no locks.
        std::vector<int> slot(static_cast<std::size_t>(rows), -1);
        std::vector<double> scratch(static_cast<std::size_t>(rows), 0.0);
#pragma omp for schedule(static)
        for (int j = 0; j < cols; ++j)
            evaluateColumn(j, slot.data(), scratch.data());
    }
}
