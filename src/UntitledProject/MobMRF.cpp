/*
 * Minimises a pairwise label energy on the CPU by repeated message passes over a grid of
 * overlapping tiles. The optimize method zeroes messages and labels, then runs passes until the
 * iteration count, the energy threshold or the time limit ends them. A pass visits the tiles in
 * row order; each tile first computes new messages from the old ones, then picks labels from the
 * new messages. Tiles share the image-wide message and label buffers, so a later tile sees what
 * earlier ones wrote back in the same pass. Cost, smoothness function and grid must be set before
 * optimize is called.
 */
#include "UntitledProject/MobMRF.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "UntitledProject/MobMRFOptimizeGridWorker.h"
#include "UntitledProject/MobMRFOptimizeSmoothWorker.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace {

// Pixels a tile reads beyond its interior on each side, cut off at the image border, so that
// messages near a tile edge are computed with their neighbours present.
constexpr int kMargin = 10;
// Pixel-label pairs below which a region step runs serially.
constexpr std::size_t kParallelWork = 65536;

// Rows [y0, y1) and columns [x0, x1) of a w-wide image of ch channels.
template <class T>
void cropInto(const T* src, int srcWidth, int ch, int x0, int y0, int x1, int y1, T* dst)
{
    // Counted in elements, not bytes; memcpy multiplies by sizeof(T). Channels are interleaved per
    // pixel, so one copy moves a whole row.
    const std::size_t row = static_cast<std::size_t>(x1 - x0) * ch;
    for (int y = y0; y < y1; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y - y0) * row,
                    src + (static_cast<std::size_t>(y) * srcWidth + x0) * ch, row * sizeof(T));
}

// Reallocates only when size or channel count changes. Otherwise the old contents stay, so a
// caller must overwrite everything that is read later.
template <class T>
void ensureImage(MobImage<T>& image, int w, int h, int ch, T undefinedValue)
{
    if (image.empty() || image.width() != static_cast<unsigned>(w) || image.height() != static_cast<unsigned>(h) ||
        image.channels() != static_cast<unsigned>(ch))
        image = MobImage<T>(static_cast<unsigned>(w), static_cast<unsigned>(h), 1, static_cast<unsigned>(ch),
                            undefinedValue);
}

// Releases the message buffer when optimize ends, also by an exception.
struct ReleaseOnExit {
    MobImage<float>& image;
    ~ReleaseOnExit() { image.release(); }
};

} // namespace

MobMRF::MobMRF(int width, int height, int labels)
{
    VESK_THROW_CHECK(width >= 0 && height >= 0 && labels >= 1 && labels <= kMaxLabels,
                     "MRF of %d x %d pixels with %d labels", width, height, labels);
    mFunctions[0] = &MobMRFSmooth::colourDistance;
    mFunctions[1] = &MobMRFSmooth::colourContrast;
    mFunctions[2] = &MobMRFSmooth::depthHypotheses;
    mWidth = width;
    mHeight = height;
    mLabelCount = labels;
    mPixelCount = width * height;
    // With 4 labels the stride is 8: the messages of pixel p start at 8p, its downward half at 8p
    // + 4.
    mMessageStride = 2 * labels;
    mMessageCount = mMessageStride * mPixelCount;
    mLabels = MobImage<unsigned char>(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 1, 255);
}

MobMRF::~MobMRF() = default;

// Asked again at each use, because setDataCost keeps the image even when the check fails.
bool MobMRF::costUsable() const
{
    return !mDataCost.empty() && mDataCost.width() == static_cast<unsigned>(mWidth) &&
           mDataCost.height() == static_cast<unsigned>(mHeight) &&
           mDataCost.channels() == static_cast<unsigned>(mLabelCount);
}

void MobMRF::setDataCost(const MobImage<float>& cost)
{
    mDataCost = cost;
    VESK_ASSERT(costUsable(), "dataCost dimensions are not valid.");
}

void MobMRF::setSmoothFunction(int type, const MobImage<float>& guide, const float* params, unsigned int)
{
    mGuide = guide;
    mParams = params;
    // Cleared before the checks, so that each early return leaves no function from an earlier call
    // selected.
    mFunction = nullptr;
    const auto found = mFunctions.find(type);
    if (found == mFunctions.end()) {
        VESK_ASSERT(false, "function type is not valid");
        return;
    }
    const unsigned int needed = type == 2 ? 1u : 3u;
    const bool fits = !guide.empty() && guide.width() == static_cast<unsigned>(mWidth) &&
                      guide.height() == static_cast<unsigned>(mHeight) && guide.channels() >= needed && params;
    if (!fits) {
        VESK_ASSERT(false, "guide dimensions are not valid.");
        return;
    }
    mFunction = found->second;
}

void MobMRF::setGrid(int tilesX, int tilesY)
{
    mTilesX = tilesX;
    mTilesY = tilesY;
}

void MobMRF::setLabels(const MobImage<unsigned char>& labels)
{
    // Compares the element count only; a larger image passes and its leading elements are taken.
    if (labels.empty() || labels.elementCount() < static_cast<std::uint64_t>(mPixelCount)) {
        VESK_ASSERT(false, "labels dimensions are not valid.");
        return;
    }
    std::memcpy(mLabels.data(), labels.data(), static_cast<std::size_t>(mPixelCount));
}

void MobMRF::resetLabels()
{
    if (mPixelCount > 0)
        std::memset(mLabels.data(), 0, static_cast<std::size_t>(mPixelCount));
}

// Sums in double, since adding many small float terms to a large float total would lose them. Each
// edge counts once because a pixel looks only left and up: a 3 x 2 image has 4 horizontal and 3
// vertical terms.
float MobMRF::computeEnergy() const
{
    const unsigned char* l = mLabels.data();
    double data = 0.0;
    if (costUsable()) {
        const float* cost = mDataCost.data();
        for (int p = 0; p < mPixelCount; ++p)
            data += cost[static_cast<std::size_t>(p) * mLabelCount + l[p]];
    }
    double smooth = 0.0;
    if (mFunction) {
        for (int y = 0; y < mHeight; ++y)
            for (int x = 1; x < mWidth; ++x) {
                const int p = y * mWidth + x;
                smooth += mFunction(p, p - 1, l[p], l[p - 1], mGuide, mParams);
            }
        for (int y = 1; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                const int p = y * mWidth + x;
                smooth += mFunction(p, p - mWidth, l[p], l[p - mWidth], mGuide, mParams);
            }
    }
    return static_cast<float>(data + smooth);
}

void MobMRF::optimize()
{
    float previous = 0.0f;
    if (mEnergyThreshold > 0.0f)
        previous = computeEnergy();
    const auto start = std::chrono::steady_clock::now();
    double spent = 0.0;
    ReleaseOnExit release{mMessages};
    mMessages = MobImage<float>(static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 1,
                                static_cast<unsigned>(mMessageStride), -1.0f);
    if (mMessageCount > 0)
        std::fill(mMessages.data(), mMessages.data() + mMessageCount, 0.0f);
    resetLabels();
    // The 1 x 1 choice is stored, so it also holds for later calls.
    if (mTilesX == 0 && mTilesY == 0)
        mTilesX = mTilesY = 1;
    for (int iteration = 0; iteration < mIterations; ++iteration) {
        runPass();
        if (mEnergyThreshold > 0.0f) {
            const float energy = computeEnergy();
            // Stops on a small relative gain: from 100 to 98 is 0.02, which ends the loop at a
            // threshold of 0.05. With a positive previous energy, a rise gives a negative gain and
            // stops it too.
            if ((previous - energy) / previous < mEnergyThreshold)
                break;
            previous = energy;
        }
        if (mTimeLimit > 0.0) {
            const double t =
                std::max(0.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            spent += t;
            if (spent > mTimeLimit || spent + t > mTimeLimit)
                break;
        }
    }
    mTileOld.release();
    mTileNew.release();
}

void MobMRF::runPass()
{
    if (mPixelCount == 0 || mTilesX <= 0 || mTilesY <= 0)
        return;
    // Integer division; the last tile of each axis takes the remainder. Width 100 in 3 tiles gives
    // 0-33, 33-66 and 66-100.
    const int bw = mWidth / mTilesX, bh = mHeight / mTilesY;
    for (int j = 0; j < mTilesY; ++j)
        for (int i = 0; i < mTilesX; ++i) {
            Region r;
            r.ix0 = i * bw;
            r.ix1 = i == mTilesX - 1 ? mWidth : (i + 1) * bw;
            r.iy0 = j * bh;
            r.iy1 = j == mTilesY - 1 ? mHeight : (j + 1) * bh;
            // More tiles than pixels make a tile size of 0: width 2 in 3 tiles leaves the first
            // two empty and the last one covers 0-2.
            if (r.ix1 <= r.ix0 || r.iy1 <= r.iy0)
                continue;
            r.x0 = std::max(0, r.ix0 - kMargin);
            r.x1 = std::min(mWidth, r.ix1 + kMargin);
            r.y0 = std::max(0, r.iy0 - kMargin);
            r.y1 = std::min(mHeight, r.iy1 + kMargin);
            runTile(r);
        }
}

void MobMRF::runTile(const Region& r)
{
    const int w = r.x1 - r.x0, h = r.y1 - r.y0, L = mLabelCount, S = mMessageStride;
    // Tests the region with its margins, not the grid. With 20 columns in two tiles, 0-10 grows to
    // 0-20, so such a tile takes this path as well.
    const bool whole = w == mWidth && h == mHeight;
    const bool withCost = costUsable();
    const float* cost = nullptr;
    const float* old = nullptr;
    MobImage<float> guide;
    if (whole) {
        cost = withCost ? mDataCost.data() : nullptr;
        old = mMessages.data();
        guide = mGuide;
    } else {
        if (withCost) {
            ensureImage(mTileCost, w, h, L, -1.0f);
            cropInto(mDataCost.data(), mWidth, L, r.x0, r.y0, r.x1, r.y1, mTileCost.data());
            cost = mTileCost.data();
        }
        ensureImage(mTileOld, w, h, S, -1.0f);
        cropInto(mMessages.data(), mWidth, S, r.x0, r.y0, r.x1, r.y1, mTileOld.data());
        old = mTileOld.data();
        // Without a smoothness function the guide stays empty and nothing is cropped.
        if (mFunction) {
            const int gc = static_cast<int>(mGuide.channels());
            ensureImage(mTileGuide, w, h, gc, mGuide.undefinedValue());
            cropInto(mGuide.data(), mWidth, gc, r.x0, r.y0, r.x1, r.y1, mTileGuide.data());
            guide = mTileGuide;
        }
    }
    ensureImage(mTileLabels, w, h, 1, static_cast<unsigned char>(255));
    ensureImage(mTileNewLabels, w, h, 1, static_cast<unsigned char>(255));
    cropInto(mLabels.data(), mWidth, 1, r.x0, r.y0, r.x1, r.y1, mTileLabels.data());
    ensureImage(mTileNew, w, h, S, -1.0f);
    // The pass writes every message but those from beyond the last column
    // and the last row, which stay 0.
    float* fresh = mTileNew.data();
    // After a swap this buffer holds messages of an earlier pass, so the border halves must be
    // zeroed again for each tile.
    for (int y = 0; y < h; ++y)
        std::fill_n(fresh + (static_cast<std::size_t>(y) * w + (w - 1)) * S, L, 0.0f);
    for (int x = 0; x < w; ++x)
        std::fill_n(fresh + (static_cast<std::size_t>(h - 1) * w + x) * S + L, L, 0.0f);

    // Small regions run on this thread: a parallel loop costs more than
    // their work. The result is the same either way. Rows go to threads as
    // they come free (every message and label has one writer): a thread
    // held up elsewhere does not hold up the pass.
    const auto execution = static_cast<std::size_t>(w) * h * L * L < kParallelWork
                               ? VeskCore::WorkerThreadPool::Execution::Serial
                               : VeskCore::WorkerThreadPool::Execution::Parallel;
    {
        // With 16 labels a pixel counts 256, so regions under 256 pixels run serially. This loop
        // must finish before the next begins, as the label workers take the messages written here.
        VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Dynamic, execution);
        for (int y = 0; y < h; ++y)
            pool.add(new MobMRFOptimizeGridWorker(cost, old, mTileNew.data(), w, h, L, mFunction, guide, mParams, y));
        pool.run();
    }
    {
        VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Dynamic, execution);
        for (int y = 0; y < h; ++y)
            pool.add(new MobMRFOptimizeSmoothWorker(cost, mTileNew.data(), mTileLabels.data(), mTileNewLabels.data(),
                                                    w, h, L, mFunction, guide, mParams, y));
        pool.run();
    }

    if (whole) {
        // One tile: the new messages are the messages.
        std::swap(mMessages, mTileNew);
        std::memcpy(mLabels.data(), mTileNewLabels.data(), static_cast<std::size_t>(mPixelCount));
        return;
    }
    // The interior goes back; the margins are dropped.
    const int iw = r.ix1 - r.ix0;
    for (int y = r.iy0; y < r.iy1; ++y) {
        // Pixel index of the interior's first column within the region. For interior 33-66 in
        // region 23-76, w is 53, and two rows below y0 the index is 2 * 53 + 10 = 116.
        const std::size_t tileRow = static_cast<std::size_t>(y - r.y0) * w + (r.ix0 - r.x0);
        const std::size_t imageRow = static_cast<std::size_t>(y) * mWidth + r.ix0;
        std::memcpy(mLabels.data() + imageRow, mTileNewLabels.data() + tileRow, static_cast<std::size_t>(iw));
        std::memcpy(mMessages.data() + imageRow * S, mTileNew.data() + tileRow * S,
                    static_cast<std::size_t>(iw) * S * sizeof(float));
    }
}
