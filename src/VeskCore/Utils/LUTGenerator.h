#pragma once
// Look-up table of sampling positions for resampling an image of one camera
// with lens distortion applied or removed, one worker per row on the pool.
#include "VeskCore/Threads/WorkerThread.h"

#include <Eigen/Core>

#include <cstdint>

namespace VeskCore {
namespace ImageUtils {

class LUTGeneratorWorker : public WorkerThread {
public:
    LUTGeneratorWorker(double* table, double scale, std::uint64_t width, std::uint64_t height, std::uint64_t row,
                       const Eigen::MatrixXd* K, const Eigen::MatrixXd* Kinverse, const Eigen::VectorXd* distortion,
                       bool distort, std::uint64_t firstRow = 0);
    void run() override;

private:
    double* mTable;
    double mScale;
    std::uint64_t mWidth;
    std::uint64_t mHeight;
    std::uint64_t mRow;
    const Eigen::MatrixXd* mK;
    const Eigen::MatrixXd* mKinverse;
    const Eigen::VectorXd* mDistortion;
    bool mDistort;
    // The row that table's first entry belongs to.
    std::uint64_t mFirstRow;
};

// Fills table (width x height x 2 doubles, caller-allocated): the entry of
// pixel (j, i) at 2 (i width + j) is the position of (j / scale, i / scale)
// after distortion (distort true) or undistortion with K and the (k1, k2,
// p1, p2, k3) coefficients, times scale.
void generateLUT(std::uint64_t width, std::uint64_t height, double* table, const Eigen::MatrixXd& K,
                 const Eigen::VectorXd& distortion, double scale, bool distort);
// The same for rows firstRow .. firstRow + rowCount - 1 only: table holds
// width x rowCount x 2 doubles, beginning with row firstRow.
void generateLUTRows(std::uint64_t width, std::uint64_t firstRow, std::uint64_t rowCount, double* table,
                     const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion, double scale, bool distort);
inline void generateLut(std::uint64_t width, std::uint64_t height, double* table, const Eigen::MatrixXd& K,
                        const Eigen::VectorXd& distortion, double scale, bool distort)
{
    generateLUT(width, height, table, K, distortion, scale, distort);
}

} // namespace ImageUtils
} // namespace VeskCore
