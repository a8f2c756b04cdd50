/*
 * Turns neighbour sample lists into matching scores and, on the host, can carry them through to
 * histogram votes. scoreAndVoteOnHost works by region row: each neighbour's row is sampled, filled
 * and scored in turn, and one voter then takes all neighbours' lists of that row together. Each
 * thread keeps its own lists, while the histogram and the samplers' output images are shared.
 * calculateOnHost instead cuts an already filled list into chunks for a thread pool, and
 * calculateOnDevice hands the whole list to the device function.
 */
#include "VeskBramor/VeskDorneth/DataCalculator.h"

#include <algorithm>
#include <thread>

#include "VeskBramor/VeskDorneth/DepthHistogram.h"
#include "VeskBramor/VeskDorneth/DornethDataCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"
#include "VeskBramor/VeskDorneth/DornethKernels.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

// The steps of a row depend on each other: sampleRow writes the counts and line parameters that
// fillPixel reads, score needs the filled samples, and the voter must come after the last
// neighbour. The histogram is left dirty, so either its spans are cleared and marked so before
// reuse or the next prepare wipes it whole.
void DataCalculator::scoreAndVoteOnHost(const MobImage<float>& viewImage, const MobImage<float>& meanImage,
                                        const std::vector<MobImage<float>>& neighbourImages, const ImageRegion& region,
                                        int windowSize, float step, bool steerable,
                                        const std::vector<const DornethMrfDataCalculatorWorker*>& samplers,
                                        const std::vector<MobImage<float>>& lineParameters,
                                        const std::vector<MobImage<unsigned int>>& sampleCounts,
                                        const std::vector<float>& scales, const HistogramValues& values,
                                        const MobImage<float>& rangeImage, DepthHistogram& histogram,
                                        const std::vector<MobImage<float>>* neighbourCorners)
{
    // Only neighbours present in all five lists take part; surplus entries are ignored.
    const std::size_t N = std::min({neighbourImages.size(), samplers.size(), lineParameters.size(),
                                    sampleCounts.size(), scales.size()});
    if (N == 0)
        return;
    const unsigned int w = sampleCounts.front().width(), h = sampleCounts.front().height();
    // Without bins no row is sampled either, so the samplers' output images stay unwritten.
    if (!histogram.prepare(w, h, values))
        return;
    const MobImage<float> votes = histogram.getVotes(), offsets = histogram.getOffsets();
    const MobImage<unsigned int> span = histogram.getBinSpan();
    const unsigned int channels = steerable ? 8u : 6u;
    const bool scored = viewImage.data() && meanImage.data();
    // Found once per neighbour before the rows start: complete means the image has data and no
    // negative value in it.
    std::vector<char> complete(N, 0);
    for (std::size_t j = 0; j < N; ++j) {
        const float* image = neighbourImages[j].data();
        complete[j] = image && std::none_of(image, image + neighbourImages[j].elementCount(),
                                            [](float v) { return v < 0.0f; });
    }
#pragma omp parallel
    {
        // Per thread, one row's sample list per neighbour, kept from row to row.
        std::vector<MobImage<float>> buffers(N), lists(N);
        std::vector<std::size_t> bases(N, 0);
        DornethDataCalculatorWorker::ReferenceRow references;
#pragma omp for schedule(dynamic, 1)
        for (int y = 0; y < static_cast<int>(h); ++y) {
            const unsigned int row = static_cast<unsigned int>(y);
            // Started once per row and then shared by the scorers of all neighbours of this row.
            references.start(region.y + y, region.x, static_cast<int>(w), windowSize);
            for (std::size_t j = 0; j < N; ++j) {
                // Emptied first, so that a neighbour skipped below does not offer the voter its
                // samples from the thread's previous row.
                lists[j] = MobImage<float>();
                bases[j] = 0;
                const MobImage<unsigned int>& counts = sampleCounts[j];
                const MobImage<float>& lines = lineParameters[j];
                if (!samplers[j] || !counts.data() || !lines.data() || row >= counts.height())
                    continue;
                // The row's pixels hold [0, length) without gaps: one call
                // scores them all.
                const std::int64_t count = samplers[j]->sampleRow(row, 0);
                if (count <= 0)
                    continue;
                const std::size_t length = static_cast<std::size_t>(count);
                // A quarter of headroom saves reallocating when a later row is slightly longer:
                // 1000 samples allocate 1250. A reused buffer can still hold older samples past
                // length, so count is what bounds the row.
                if (buffers[j].width() < length || buffers[j].channels() != channels)
                    buffers[j] = MobImage<float>(static_cast<unsigned int>(length + length / 4), 1, 1, channels, -1.0f);
                lists[j] = buffers[j];
                DornethDataCalculatorWorker scorer(viewImage, meanImage, neighbourImages[j], region, windowSize,
                                                   ImageRegion(), count, lists[j]);
                const unsigned int cw = std::min(counts.width(), lines.width());
                for (unsigned int x = 0; x < cw; ++x)
                    DornethDataFillerWorker::fillPixel(lines, counts, x, row, region, step, lists[j], 0);
                scorer.setReferenceRow(&references);
                scorer.setNeighbourComplete(complete[j] != 0);
                if (neighbourCorners && j < neighbourCorners->size())
                    scorer.setNeighbourCorners(&(*neighbourCorners)[j]);
                // Without the images the filled samples go unscored, but their list still reaches
                // the voter.
                if (scored && neighbourImages[j].data())
                    scorer.score(0, count);
            }
            DornethHistogramCalculatorWorker voter(lists, lineParameters, sampleCounts, scales, values, rangeImage, y,
                                                   votes, offsets, span, &bases);
            voter.run();
        }
    }
}

void DataCalculator::calculateOnHost(const MobImage<float>& viewImage, const MobImage<float>& meanImage,
                                     const MobImage<float>& neighbourImage, const ImageRegion& region,
                                     int windowSize, const MobImage<float>& samples, std::int64_t count)
{
    // At least 1, since the chunk size divides by it.
    const std::int64_t T = std::max<std::int64_t>(1, VeskCore::Threads::workerThreads());
    // Rounding up keeps the chunks to at most T: 10 samples on 4 threads give (10 + 4 + 1) / 4 =
    // 3, hence starts 0, 3, 6 and 9. The last part is not trimmed and here reaches to 11; count
    // goes along to the worker with it.
    const std::int64_t chunk = (count + T + 1) / T;
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (std::int64_t start = 0; start < count; start += chunk) {
        ImageRegion part;
        part.x = static_cast<int>(start);
        part.y = 0;
        part.width = static_cast<int>(chunk);
        part.height = 1;
        pool.add(new DornethDataCalculatorWorker(viewImage, meanImage, neighbourImage, region, windowSize, part,
                                                 count, samples));
    }
    pool.run();
}

void DataCalculator::calculateOnDevice(const MobDeviceImage<float>& viewImage, const MobDeviceImage<float>& meanImage,
                                       const MobDeviceImage<float>& neighbourImage, const ImageRegion& region,
                                       int windowSize, const MobDeviceImage<float>& samples, std::int64_t count)
{
    calculateDataOnDevice(viewImage, meanImage, neighbourImage, region, windowSize, samples, count);
}

} // namespace VeskDorneth
