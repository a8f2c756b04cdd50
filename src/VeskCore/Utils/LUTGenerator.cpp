/*
 * Fills a table of x, y pairs by sending each pixel of a grid through the lens model, one worker
 * per row. generateLUT is generateLUTRows started at row 0, which inverts K once, makes a worker
 * for each row and hands them to the pool. The workers share K, its inverse and the coefficients
 * by pointer and only read them, while each writes its own stretch of the table.
 */
#include "VeskCore/Utils/LUTGenerator.h"

#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <list>

namespace VeskCore {
namespace ImageUtils {

LUTGeneratorWorker::LUTGeneratorWorker(double* table, double scale, std::uint64_t width, std::uint64_t height,
                                       std::uint64_t row, const Eigen::MatrixXd* K, const Eigen::MatrixXd* Kinverse,
                                       const Eigen::VectorXd* distortion, bool distort, std::uint64_t firstRow)
    : mTable(table), mScale(scale), mWidth(width), mHeight(height), mRow(row), mK(K), mKinverse(Kinverse),
      mDistortion(distortion), mDistort(distort), mFirstRow(firstRow)
{
}

void LUTGeneratorWorker::run()
{
    const auto w = static_cast<Eigen::Index>(mWidth);
    Eigen::MatrixXd p(2, w);
    for (Eigen::Index j = 0; j < w; ++j) {
        // The lens model is applied at the unscaled size: with scale 0.5, column 10 becomes x =
        // 20, and the result is halved again afterwards.
        p(0, j) = static_cast<double>(j) / mScale;
        p(1, j) = static_cast<double>(mRow) / mScale;
    }
    if (mDistort)
        CvUtils::distortPoints(p, *mK, *mKinverse, *mDistortion);
    else
        CvUtils::undistortPoints(p, *mK, *mKinverse, *mDistortion);
    p *= mScale;
    // With mFirstRow 100 and mWidth 640, row 102 starts 2 * 2 * 640 = 2560 doubles into the table.
    double* out = mTable + 2 * (mRow - mFirstRow) * mWidth;
    for (Eigen::Index j = 0; j < w; ++j) {
        out[2 * j] = p(0, j);
        out[2 * j + 1] = p(1, j);
    }
}

void generateLUT(std::uint64_t width, std::uint64_t height, double* table, const Eigen::MatrixXd& K,
                 const Eigen::VectorXd& distortion, double scale, bool distort)
{
    generateLUTRows(width, 0, height, table, K, distortion, scale, distort);
}

void generateLUTRows(std::uint64_t width, std::uint64_t firstRow, std::uint64_t rowCount, double* table,
                     const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion, double scale, bool distort)
{
    if (!table || width == 0 || rowCount == 0)
        return;
    WorkerThreadPool pool;
    const Eigen::MatrixXd Kinverse = K.partialPivLu().inverse();
    std::list<WorkerThread*> workers;
    for (std::uint64_t i = firstRow; i < firstRow + rowCount; ++i) {
        auto* worker = new LUTGeneratorWorker(table, scale, width, firstRow + rowCount, i, &K, &Kinverse, &distortion,
                                              distort, firstRow);
        worker->setAutoDelete(true);
        workers.push_back(worker);
    }
    pool.add(workers);
    pool.run();
}

} // namespace ImageUtils
} // namespace VeskCore
