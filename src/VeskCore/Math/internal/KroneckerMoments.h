#pragma once
// The 9 x 9 normal matrix of a linear system whose rows for point i are
// those of a 3 x 9 block B_i with B_i^T B_i = C_i (x) p_i p_i^T (the
// eight-point and DLT systems): the sum of those Kronecker products over
// the points, from 36 sums of products instead of the rows themselves.
#include <Eigen/Core>

namespace VeskCore {
namespace Math {

// Column layout of the moments: the six entries (00, 01, 02, 11, 12, 22) of
// the symmetric C_i, then those of p_i p_i^T, one row per point.
using KroneckerMomentRows = Eigen::Array<double, Eigen::Dynamic, 12>;

inline void setOuterEntries(KroneckerMomentRows& m, int first, const Eigen::ArrayXd& a, const Eigen::ArrayXd& b,
                            const Eigen::ArrayXd& c)
{
    m.col(first) = a.square();
    m.col(first + 1) = a * b;
    m.col(first + 2) = a * c;
    m.col(first + 3) = b.square();
    m.col(first + 4) = b * c;
    m.col(first + 5) = c.square();
}

inline Eigen::Matrix<double, 9, 9> kroneckerMoments(const KroneckerMomentRows& m)
{
    static const int entry[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    Eigen::Matrix<double, 6, 6> sums;
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            sums(a, b) = m.col(a).matrix().dot(m.col(6 + b).matrix());
    Eigen::Matrix<double, 9, 9> N;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    N(3 * a + k, 3 * b + l) = sums(entry[a][b], entry[k][l]);
    return N;
}

} // namespace Math
} // namespace VeskCore
