#pragma once
// Repeated evaluation of the sparse product P = A B while the patterns of A
// and B stay fixed: the pattern of P is built once, each evaluation only
// multiplies and adds into the known entries.
#include <Eigen/SparseCore>

#include <vector>

class SerializedSparseMatrixProduct {
public:
    using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

    // A, B and P belong to the caller and must outlive this object; P gets
    // the pattern of the product (only its lower triangle when lowerTriangle).
    SerializedSparseMatrixProduct(const Matrix* a, const Matrix* b, Matrix* p, bool lowerTriangle);
    ~SerializedSparseMatrixProduct();

    SerializedSparseMatrixProduct(const SerializedSparseMatrixProduct&) = delete;
    SerializedSparseMatrixProduct& operator=(const SerializedSparseMatrixProduct&) = delete;

    void evaluate();
    void evaluateParallel();

    bool isValid() const { return mValid; }

private:
    void evaluateColumn(int j, int* slot, double* scratch);

    const Matrix* mA;
    const Matrix* mB;
    Matrix* mP;
    int mLowerTriangle;
    bool mValid;
};
