/*
 * Fits a quadratic to the responses around each marked pixel and turns the fit into a keypoint
 * with subpixel position, scale and response. A worker's run creates a record per mark, lets
 * refineExtremum move, test and fill it, and gathers the survivors locally. They are appended to
 * the shared output once per block, so the mutex is held briefly and the order of blocks in the
 * output depends on which worker finishes first.
 */
#include "DozuViD/MultiMatch/Vivov/LocalMaximaRefinerWorker.h"

#include <cmath>
#include <memory>

namespace DozuViD {

LocalMaximaRefinerWorker::LocalMaximaRefinerWorker(const MobImage<float>& ring, const MobImage<unsigned char>& marks,
                                                   int middle, int octave, int level,
                                                   const VivovParameters& parameters, VivovOutput* output,
                                                   unsigned int firstRow, unsigned int lastRow)
    : mRing(ring), mMarks(marks), mMiddle(middle), mOctave(octave), mLevel(level),
      mContrastThreshold(parameters.contrastThreshold), mEdgeRatio(parameters.edgeRatio),
      mLevelStep(parameters.levelStep), mMaxRefineSteps(parameters.maxRefineSteps), mOutput(output),
      mFirstRow(firstRow), mLastRow(lastRow)
{
    setAutoDelete(true);
}

void LocalMaximaRefinerWorker::run()
{
    const unsigned int w = mRing.mWidth;
    const float e = std::ldexp(1.0f, mOctave);
    std::vector<VivovKeypoint*> accepted;
    for (unsigned int y = mFirstRow; y < mLastRow; ++y)
        for (unsigned int x = 1; x + 1 < w; ++x) {
            if (mMarks.mData[static_cast<std::size_t>(y) * w + x] != 1)
                continue;
            // The record carries detection image coordinates, from which refineExtremum recovers
            // the octave pixel by dividing by the same e. A rejected record is freed by the
            // unique_ptr; an accepted one passes to whoever takes the output.
            std::unique_ptr<VivovKeypoint> record(
                new VivovKeypoint(static_cast<float>(x) * e, static_cast<float>(y) * e, mOctave, mLevel));
            if (refineExtremum(*record, mRing, mLevel, mMiddle, mContrastThreshold, mEdgeRatio, mLevelStep,
                               mMaxRefineSteps))
                accepted.push_back(record.release());
        }
    if (accepted.empty())
        return;
    std::lock_guard<std::mutex> lock(mOutput->mutex);
    mOutput->records.insert(mOutput->records.end(), accepted.begin(), accepted.end());
}

// The start pixel must lie at least one pixel inside the border, as its neighbours are read in all
// three planes. level is one less than the level held by the middle plane. The record is changed
// only after all tests have passed.
bool refineExtremum(VivovKeypoint& record, const MobImage<float>& ring, int level, int middle, float threshold,
                    float edgeRatio, float levelStep, int maxRefineSteps)
{
    const int w = static_cast<int>(ring.mWidth), h = static_cast<int>(ring.mHeight);
    const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const float* D = ring.mData + plane * static_cast<std::size_t>(middle);
    const float* below = ring.mData + plane * static_cast<std::size_t>((middle + 2) % 3);
    const float* above = ring.mData + plane * static_cast<std::size_t>((middle + 1) % 3);
    const float e = std::ldexp(1.0f, record.getOctave());
    int c = static_cast<int>(std::lround(record.getX() / e));
    int r = static_cast<int>(std::lround(record.getY() / e));
    auto at = [w](const float* p, int x, int y) { return static_cast<double>(p[static_cast<std::size_t>(y) * w + x]); };

    double dx = 0, dy = 0, ds = 0, dxx = 0, dyy = 0, dss = 0, dxy = 0, dxs = 0, dys = 0;
    double o[3] = {0, 0, 0};
    int steps = 0;
    for (;;) {
        const double v = at(D, c, r);
        dx = (at(D, c + 1, r) - at(D, c - 1, r)) / 2;
        dy = (at(D, c, r + 1) - at(D, c, r - 1)) / 2;
        ds = (at(above, c, r) - at(below, c, r)) / 2;
        dxx = at(D, c + 1, r) + at(D, c - 1, r) - 2 * v;
        dyy = at(D, c, r + 1) + at(D, c, r - 1) - 2 * v;
        dss = at(above, c, r) + at(below, c, r) - 2 * v;
        dxy = (at(D, c + 1, r + 1) + at(D, c - 1, r - 1) - at(D, c - 1, r + 1) - at(D, c + 1, r - 1)) / 4;
        dxs = (at(above, c + 1, r) + at(below, c - 1, r) - at(above, c - 1, r) - at(below, c + 1, r)) / 4;
        dys = (at(above, c, r + 1) + at(below, c, r - 1) - at(above, c, r - 1) - at(below, c, r + 1)) / 4;

        // Gaussian elimination with partial pivoting on [H | -g].
        double a[3][4] = {{dxx, dxy, dxs, -dx}, {dxy, dyy, dys, -dy}, {dxs, dys, dss, -ds}};
        bool singular = false;
        for (int col = 0; col < 3 && !singular; ++col) {
            int pivot = col;
            for (int row = col + 1; row < 3; ++row)
                if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                    pivot = row;
            // Without a usable pivot the offset falls back to zero, which also ends the loop, so
            // the pixel is judged by its own response.
            if (std::fabs(a[pivot][col]) < 1e-10) {
                singular = true;
                break;
            }
            if (pivot != col)
                for (int k = 0; k < 4; ++k)
                    std::swap(a[col][k], a[pivot][k]);
            for (int row = col + 1; row < 3; ++row) {
                const double f = a[row][col] / a[col][col];
                for (int k = col; k < 4; ++k)
                    a[row][k] -= f * a[col][k];
            }
        }
        if (singular) {
            o[0] = o[1] = o[2] = 0;
        } else {
            // The matrix is now upper triangular, so the unknowns are solved from the last row
            // upwards.
            for (int row = 2; row >= 0; --row) {
                double s = a[row][3];
                for (int k = row + 1; k < 3; ++k)
                    s -= a[row][k] * o[k];
                o[row] = s / a[row][row];
            }
        }
        // An offset beyond 0.6 means the peak lies closer to the next pixel: 0.7 at column 10
        // moves the fit to column 11. The limits on c and r keep the new centre inside the border.
        // The level never moves; its offset is only bounded further down.
        const int sx = o[0] > 0.6 && c < w - 2 ? 1 : (o[0] < -0.6 && c > 1 ? -1 : 0);
        const int sy = o[1] > 0.6 && r < h - 2 ? 1 : (o[1] < -0.6 && r > 1 ? -1 : 0);
        if (sx == 0 && sy == 0)
            break;
        ++steps;
        // Leaving before the move keeps the derivatives and offsets in step with c and r, which
        // the code below combines. With maxRefineSteps = 5 there are thus at most 4 moves.
        if (steps >= maxRefineSteps)
            break;
        c += sx;
        r += sy;
    }
    const double response = at(D, c, r) + (dx * o[0] + dy * o[1] + ds * o[2]) / 2;
    // The negated comparisons here and below also reject NaN, which can come from the response
    // planes or from a division by zero.
    if (!(std::fabs(response) > threshold))
        return false;
    // This is the squared trace over the determinant of the 2 x 2 Hessian. Equal curvatures give
    // 4, and a ratio of 10 to 1 gives 121 / 10 = 12.1, which is the bound for edgeRatio = 10. A
    // saddle has a negative determinant and fails score >= 0.
    const double score = (dxx + dyy) * (dxx + dyy) / (dxx * dyy - dxy * dxy);
    const float bound = (edgeRatio + 1.0f) * (edgeRatio + 1.0f) / edgeRatio;
    if (!(score < bound && score >= 0))
        return false;
    if (!(std::fabs(o[0]) < 1.5 && std::fabs(o[1]) < 1.5 && std::fabs(o[2]) < 1.5))
        return false;
    const float os = static_cast<float>(o[2]);
    // Equals levelSigma of level + 1, the level of the middle plane, when os is 0: with k =
    // 2^levelStep both give 1.6 k^(level + 2) 2^octave.
    const float sigma = std::pow(2.0f, (static_cast<float>(level) + os + 1.0f) * levelStep) *
                        (std::pow(2.0f, levelStep) * 1.6f) * e;
    record.setSigma(sigma);
    // Octave pixel centres lie on the centres of the pixels they average:
    // column x of octave o covers detection columns x 2^o to (x + 1) 2^o - 1.
    record.setX((static_cast<float>(c) + static_cast<float>(o[0]) + 0.5f) * e - 0.5f);
    // Row 3 of octave 1, for example, covers detection rows 6 and 7; without an offset (3 + 0.5) *
    // 2 - 0.5 gives 6.5, their middle.
    record.setY((static_cast<float>(r) + static_cast<float>(o[1]) + 0.5f) * e - 0.5f);
    record.setResponse(static_cast<float>(std::fabs(response)));
    record.setFractionalLevel(static_cast<float>(level) + os);
    return true;
}

} // namespace DozuViD
