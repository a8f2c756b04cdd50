/*
 * Declares a thread job that ties one camera index and the number k to read-only projection,
 * visibility and point data, plus a calculator it may modify.
 */
#pragma once
// The neighbour choice of one camera (run by DornethVisibilityCalculator).
#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculator.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskDorneth {

class DornethVisibilityCalculatorWorker : public VeskCore::WorkerThread {
public:
    DornethVisibilityCalculatorWorker(const ProjectionMatrices& ppms, const std::vector<IndexList>& pointVisibilities,
                                      const Eigen::Matrix3Xd& points, std::uint64_t camera, int k,
                                      DornethVisibilityCalculator& result);
    ~DornethVisibilityCalculatorWorker() override;
    void run() override;

private:
    // This and the next two inputs are references, not copies, so the caller's objects must
    // outlive run().
    const ProjectionMatrices& mPpms;
    const std::vector<IndexList>& mPointVisibilities;
    const Eigen::Matrix3Xd& mPoints;
    std::uint64_t mCamera;
    int mK;
    // Held by non-const reference: workers built with the same calculator share this one object.
    DornethVisibilityCalculator& mResult;
};

} // namespace VeskDorneth
