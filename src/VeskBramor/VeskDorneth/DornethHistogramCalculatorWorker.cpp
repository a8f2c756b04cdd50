/*
 * Scans a pixel's scored samples view by view for local maxima, converts each peak's line
 * parameter to a depth and adds its score to the bin of that depth, next to a vote-weighted mean
 * offset within the bin. The span of voted bins is tracked on the way, so the closing suppression
 * visits only those. Samples must already be filled and scored, with the line step given in the
 * values. A worker writes only its own row of the outputs.
 */
#include "VeskBramor/VeskDorneth/DornethHistogramCalculatorWorker.h"

#include <algorithm>
#include <cmath>

#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"

namespace VeskDorneth {

// The vectors are kept as references and the bases as a pointer, so the caller must keep them
// alive and unchanged until run() has finished.
DornethHistogramCalculatorWorker::DornethHistogramCalculatorWorker(
    const std::vector<MobImage<float>>& samples, const std::vector<MobImage<float>>& lineParameters,
    const std::vector<MobImage<unsigned int>>& sampleCounts, const std::vector<float>& neighbourScales,
    const HistogramValues& values, const MobImage<float>& rangeImage, int row, const MobImage<float>& votes,
    const MobImage<float>& offsets, const MobImage<unsigned int>& binSpan, const std::vector<std::size_t>* bases)
    : mSamples(samples), mLineParameters(lineParameters), mSampleCounts(sampleCounts), mScales(neighbourScales),
      mValues(values), mRange(rangeImage), mRow(row), mVotes(votes), mOffsets(offsets), mBinSpan(binSpan),
      mBases(bases)
{
    setAutoDelete(true);
}

DornethHistogramCalculatorWorker::~DornethHistogramCalculatorWorker() = default;

void DornethHistogramCalculatorWorker::run()
{
    if (!mVotes.data() || !mOffsets.data() || !mBinSpan.data() || mRow < 0 ||
        static_cast<unsigned int>(mRow) >= mVotes.height())
        return;
    const unsigned int y = static_cast<unsigned int>(mRow);
    const int K = static_cast<int>(mVotes.channels());
    const float R = mValues.largestRange;
    const float binWidth = R / static_cast<float>(K);
    const float tau = mValues.nccThreshold;
    const double step = mValues.lineStep;
    const std::size_t views = std::min({mSamples.size(), mLineParameters.size(), mSampleCounts.size(), mScales.size()});
    const int rw = static_cast<int>(mRange.width()), rh = static_cast<int>(mRange.height());
    {
        // Every vote and offset is 0 (DepthHistogram::prepare): only the
        // spans start afresh.
        unsigned int* span = mBinSpan.data() + mBinSpan.index(0, y, 0, 0);
        for (unsigned int x = 0; x < mVotes.width(); ++x) {
            // The span starts inverted so that the first vote sets both ends: with K = 8 it is (7,
            // 0), and a vote in bin 3 makes it (3, 3).
            span[2 * x] = K == 0 ? 0u : static_cast<unsigned int>(K - 1);
            span[2 * x + 1] = 0;
        }
    }

    for (unsigned int x = 0; x < mVotes.width(); ++x) {
        float* votes = mVotes.data() + mVotes.index(x, y, 0, 0);
        float* offsets = mOffsets.data() + mOffsets.index(x, y, 0, 0);
        unsigned int* span = mBinSpan.data() + mBinSpan.index(x, y, 0, 0);
        for (std::size_t v = 0; v < views; ++v) {
            const MobImage<unsigned int>& counts = mSampleCounts[v];
            const MobImage<float>& list = mSamples[v];
            const MobImage<float>& lines = mLineParameters[v];
            if (!counts.data() || !list.data() || !lines.data() || x >= counts.width() || y >= counts.height())
                continue;
            const unsigned int* sc = counts.data() + counts.index(x, y, 0, 0);
            const std::size_t n = sc[1];
            if (n == 0)
                continue;
            const std::size_t base = mBases && v < mBases->size() ? (*mBases)[v] : 0;
            if (sc[0] < base)
                continue;
            const std::size_t f = sc[0] - base;
            const unsigned int m = list.channels();
            // A run that does not fit in the list casts no votes at all, rather than being cut
            // short as in the filler.
            if (f + n > list.width())
                continue;
            const float* first = list.data() + f * m;
            // A run's samples share one reference pixel, so the first one gives it. It is in image
            // coordinates, which is how the range image is indexed here.
            const int zx = static_cast<int>(first[kSampleRefX]), zy = static_cast<int>(first[kSampleRefY]);
            if (zx < 0 || zy < 0 || zx >= rw || zy >= rh)
                continue;
            const float z0 = mRange(static_cast<unsigned int>(zx), static_cast<unsigned int>(zy), 0, 0);
            const float* lp = lines.data() + lines.index(x, y, 0, 0);
            const double u0 = lp[kSegmentStart];
            const double g00 = lp[kDepthMap00], g01 = lp[kDepthMap01], g10 = lp[kDepthMap10], g11 = lp[kDepthMap11];
            const double fv = mScales[v];
            float p2 = 1.0f, p1 = 0.0f;
            // A peak is recognised one sample late, so the loop runs one step past the end with a
            // score of 0 to let the last sample qualify. With tau = 0.5, scores 0.2, 0.9, 0.4 give
            // a peak at 0.9 once 0.4 is read. Both comparisons are strict, so two equal
            // neighbouring top scores give none.
            for (std::size_t k = f; k <= f + n; ++k) {
                const float q = k == f + n ? 0.0f : list.data()[k * m + kSampleScore];
                if (p2 < p1 && q < p1 && tau < p1) {
                    // The peak is the previous sample, hence the minus 1: at k - f = 2 with step
                    // 0.5 and u0 = 2 the parameter is 2.5, before scaling by the view.
                    const double t = ((static_cast<double>(k - f) - 1.0) * step + u0) * fv;
                    const float depth = static_cast<float>((g00 * t + g01) / (g10 * t + g11));
                    const float J = depth - z0;
                    const float position = J / R * static_cast<float>(K);
                    // Maxima below the pixel's lower depth (beyond bin 0) or
                    // without a finite depth cast no vote.
                    if (position > -1.0f && std::isfinite(position)) {
                        // Truncation puts positions between -1 and 0 into bin 0, and the minimum
                        // puts those past the range into the last bin. With R = 10 and K = 5, J =
                        // 7 gives position 3.5, bin 3 and offset 1, while J = 12 goes to bin 4
                        // with offset 4.
                        const int i = std::min(static_cast<int>(position), K - 1);
                        const float Jr = J - static_cast<float>(i) * binWidth;
                        // The running mean needs the old vote total, so it is updated before the
                        // vote is added: offset 1 with votes 0.6, joined by offset 2 with score
                        // 0.6, becomes 1.5.
                        offsets[i] = (offsets[i] * votes[i] + p1 * Jr) / (p1 + votes[i]);
                        votes[i] += p1;
                        span[0] = std::min(span[0], static_cast<unsigned int>(i));
                        span[1] = std::max(span[1], static_cast<unsigned int>(i));
                    }
                }
                p2 = p1;
                p1 = q;
            }
        }
        const unsigned int low = span[0], high = span[1];
        if (high != 0) {
            // Going upwards compares a bin with a right neighbour this pass has not yet changed,
            // and the second pass mirrors that downwards. Votes 1, 3, 2 become 0, 3, 2 and then 0,
            // 3, 0. Equal neighbours both survive, and the offsets of cleared bins stay as they
            // are.
            for (unsigned int i = low; i < high; ++i)
                if (votes[i + 1] > votes[i])
                    votes[i] = 0.0f;
            for (unsigned int i = high; i > low; --i)
                if (votes[i - 1] > votes[i])
                    votes[i] = 0.0f;
        }
    }
}

} // namespace VeskDorneth
