#pragma once
// Correspondences of 2-D points as the planar estimators take them: 4 rows
// (u, v, u', v') or 6 rows of homogeneous coordinates, one pair per column.
#include <Eigen/Core>

namespace VeskCore {
namespace Math {

inline bool validPairRows(const Eigen::MatrixXd& data) { return data.rows() == 4 || data.rows() == 6; }

// The first and second points of every pair as homogeneous 3xN matrices
// (dynamic, or with 3 fixed rows).
template <class Points>
inline void splitPairs(const Eigen::MatrixXd& data, Points& P, Points& Q)
{
    const Eigen::Index n = data.cols();
    P.resize(3, n);
    Q.resize(3, n);
    if (data.rows() == 4) {
        P.topRows(2) = data.topRows(2);
        P.row(2).setOnes();
        Q.topRows(2) = data.bottomRows(2);
        Q.row(2).setOnes();
    } else {
        P = data.topRows(3);
        Q = data.bottomRows(3);
    }
}

} // namespace Math
} // namespace VeskCore
