// The worker's MRF data computation of one level: DornethMrfDataCalculator
// on the device of the step.
#include <algorithm>

#include "VeskBramor/MultiViewStereoWorker.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculator.h"

namespace VeskBramor {

// Each call builds its own calculator, so no calculator state carries over from one level to the
// next. Everything it needs is read from the worker or the arguments, and the outcome goes back by
// value as status plus volumes.
DornethMrfDataCalculatorWorker::LevelData DornethMrfDataCalculatorWorker::computeLevelData(
    DornethMrfDataCalculatorWorker& worker, const DepthMapViewParameters& parameters,
    const VeskDorneth::IndexList& neighbours, const Eigen::Matrix3Xd& points, const MobImage<float>& priorDepth)
{
    VeskDorneth::DornethMrfDataCalculator calculator;
    // A configured profiler level of 0 or below still becomes 1 here.
    calculator.getProfiler().setLevel(std::max(worker.parameters().profilerLevel, 1));
    calculator.getProfiler().setDevice(worker.deviceId());
    calculator.setProgressBar(worker.progress());
    calculator.setHistogramPool(worker.histogramPool());
    // The device count is raised to at least 1 before the cast, since a negative int would turn
    // into a huge unsigned value.
    calculator.compute(worker.imageSizes(), worker.images(), static_cast<std::int64_t>(worker.cameraIndex()),
                       worker.projectionMatrices(), parameters, neighbours, Eigen::MatrixXd(points), priorDepth,
                       worker.boundingBox(), worker.abortFlag(), worker.pauseFlag(),
                       static_cast<unsigned int>(std::max(1, worker.deviceCount())), worker.deviceId());
    LevelData out;
    out.status = calculator.getStatus();
    // Only status 0 fills the volumes and the scale. For other values they keep the defaults of
    // LevelData, so a caller has to test the status first.
    if (out.status == 0) {
        out.scoreVolume = calculator.getScoreVolume();
        out.depthVolume = calculator.getDepthVolume();
        out.imageScale = calculator.getScale();
    }
    return out;
}

// Delegates to the constructor that also takes the level function, passing computeLevelData as
// that function.
DornethMrfDataCalculatorWorker::DornethMrfDataCalculatorWorker(
    VeskCore::ProgressBar* progress, VeskCore::Settings* settings, std::uint64_t cameraIndex, const CameraList* cameras,
    const VeskDorneth::ProjectionMatrices* projectionMatrices,
    const VeskDorneth::DornethVisibilityCalculator* neighbourData, const Eigen::Matrix3Xd* sparsePoints,
    const StereoBox* boundingBox, const DepthMapParameters& parameters, int deviceCount,
    const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag)
    : DornethMrfDataCalculatorWorker(progress, settings, cameraIndex, cameras, projectionMatrices, neighbourData,
                                     sparsePoints, boundingBox, parameters, deviceCount, abortFlag, pauseFlag,
                                     &DornethMrfDataCalculatorWorker::computeLevelData)
{
}

} // namespace VeskBramor
