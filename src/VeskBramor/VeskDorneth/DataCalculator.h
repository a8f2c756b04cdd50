#pragma once
// Scores a neighbour's sample list of one region, in chunks over the
// hardware threads; on the host also with the sampling and the votes.
#include <cstdint>
#include <vector>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"

namespace VeskDorneth {

class DepthHistogram;
class DornethMrfDataCalculatorWorker;
struct HistogramValues;

class DataCalculator {
public:
    static void calculateOnHost(const MobImage<float>& viewImage, const MobImage<float>& meanImage,
                                const MobImage<float>& neighbourImage, const ImageRegion& region, int windowSize,
                                const MobImage<float>& samples, std::int64_t count);
    // The neighbours' epipolar sampling (DornethMrfDataCalculatorWorker),
    // DataFiller::fillOnHost, calculateOnHost and DepthHistogram::compute in
    // one pass over the region's rows, shared out row by row: each row is
    // sampled for every neighbour, its samples filled, scored and voted
    // while they are in cache (per-thread lists of one row instead of the
    // region's lists). The samplers must be prepared; their outputs are the
    // lineParameters and sampleCounts images. The same votes, offsets and
    // spans as the separate stages. neighbourCorners, when given, holds the
    // neighbours' DornethDataCalculatorWorker::cornerImage (the scores are
    // the same).
    static void scoreAndVoteOnHost(const MobImage<float>& viewImage, const MobImage<float>& meanImage,
                                   const std::vector<MobImage<float>>& neighbourImages, const ImageRegion& region,
                                   int windowSize, float step, bool steerable,
                                   const std::vector<const DornethMrfDataCalculatorWorker*>& samplers,
                                   const std::vector<MobImage<float>>& lineParameters,
                                   const std::vector<MobImage<unsigned int>>& sampleCounts,
                                   const std::vector<float>& scales, const HistogramValues& values,
                                   const MobImage<float>& rangeImage, DepthHistogram& histogram,
                                   const std::vector<MobImage<float>>* neighbourCorners = nullptr);
    static void calculateOnDevice(const MobDeviceImage<float>& viewImage, const MobDeviceImage<float>& meanImage,
                                  const MobDeviceImage<float>& neighbourImage, const ImageRegion& region,
                                  int windowSize, const MobDeviceImage<float>& samples, std::int64_t count);
};

} // namespace VeskDorneth
