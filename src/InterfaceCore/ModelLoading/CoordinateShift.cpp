#include "InterfaceCore/ModelLoading/CoordinateShift.h"

bool CoordinateShift::isBig(const Eigen::MatrixXd& positions)
{
    if (positions.rows() < 3)
        return false;
    for (Eigen::Index i = 0; i < positions.cols(); ++i)
        if (positions.col(i).head<3>().norm() > kBigNorm)
            return true;
    return false;
}

void CoordinateShift::apply(Eigen::MatrixXd& positions)
{
    if (positions.rows() < 3 || positions.cols() == 0)
        return;
    if (!mHasOffset) {
        const Eigen::Vector3d low = positions.topRows<3>().rowwise().minCoeff();
        const Eigen::Vector3d high = positions.topRows<3>().rowwise().maxCoeff();
        // Halves first: the sum of two big coordinates may overflow.
        mOffset = low * 0.5 + high * 0.5;
        mHasOffset = true;
    }
    positions.topRows<3>().colwise() -= mOffset;
}
