/*
 * Chooses a label for each pixel by passing messages on the GPU, one tile at a time. The messages
 * of the whole image stay in host memory, while labels, data cost and guide live on the device.
 * optimize clears messages and labels, settles the tile grid and iterates; runTile uploads a
 * tile's old messages, computes new messages and then labels, and writes back the tile's inner
 * part. Tiles run in sequence, so a later tile finds the results of earlier ones in its margin.
 * computeEnergy sums the data and smoothness costs of the current labels.
 */
#include "UntitledProject/MobCudaMRF.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "MobCuda/MobCuda.h"
#include "UntitledProject/CudaMRFDevice.h"
#include "UntitledProject/CudaMRFKernel.h"
#include "UntitledProject/MobMRFPasses.h"
#include "VeskCore/Assert.h"

namespace {

// Pixels added around a tile on all four sides so that its inner pixels see their neighbours.
// Results in this border are thrown away by runTile.
constexpr int kDeviceMargin = 10;

void check(Platform::Device::Error e)
{
    MobCuda::checkError(e);
}

// A tight copy of the region of a (possibly pitched) device image.
template <class T>
MobDeviceImage<T> linearCrop(const MobDeviceImage<T>& image, int x0, int y0, int w, int h)
{
    // The region must lie inside the image; nothing here clips it.
    MobDeviceImage<T> out(static_cast<unsigned>(w), static_cast<unsigned>(h), 1, image.channels(),
                          image.undefinedValue(), false);
    // Bytes in one row without padding: 100 pixels of 8 float channels make 3200. It is also the
    // stride of the destination, while the source advances by its own pitch.
    const std::size_t row = static_cast<std::size_t>(w) * image.channels() * sizeof(T);
    check(Platform::Device::memcpy2D(out.data(), row, image.pixel(static_cast<unsigned>(x0), static_cast<unsigned>(y0)),
                                     image.pitch(), row, static_cast<std::size_t>(h),
                                     Platform::Device::CopyKind::DeviceToDevice));
    return out;
}

// The kernels receive the type as a number and look the function up again through this table. An
// unknown type, -1 included, gives null, which callers treat as having no smoothness function.
MobMRFSmoothFunction functionOf(int type)
{
    switch (type) {
    case 0:
        return &MobMRFSmooth::colourDistance;
    case 1:
        return &MobMRFSmooth::colourContrast;
    case 2:
        return &MobMRFSmooth::depthHypotheses;
    default:
        return nullptr;
    }
}

MobCuda::Dim3 block2D()
{
    if (CudaMRF::Device* d = CudaMRF::DeviceManager::instance().current())
        return d->block2D();
    // With no record to ask, the runtime is queried directly. If it reports no thread limit, 256
    // is assumed, which gives a 16 x 16 block.
    int device = 0;
    Platform::Device::getDevice(&device);
    Platform::Device::DeviceProperties p;
    Platform::Device::getDeviceProperties(&p, device);
    return CudaMRF::Device::blockFor(p.maxThreadsPerBlock > 0 ? p.maxThreadsPerBlock : 256);
}

// Runs body(x, y) for every thread of a w x h launch.
template <class F>
void launch2D(const char* name, int w, int h, F body)
{
    const MobCuda::Dim3 block = block2D();
    const MobCuda::Dim3 grid = MobCuda::gridSize(static_cast<unsigned>(w), static_cast<unsigned>(h), block);
    // body and the sizes are captured by reference, so the launch has to be finished before this
    // function returns.
    MobCuda::launchAndSynchronize(name, grid, block, 0, [&](const Platform::Device::BlockContext& ctx) {
        ctx.threads([&](const MobCuda::Dim3& t) {
            const unsigned x = ctx.blockIdx.x * ctx.blockDim.x + t.x;
            const unsigned y = ctx.blockIdx.y * ctx.blockDim.y + t.y;
            // The grid is made of whole blocks: covering 100 pixels with blocks 16 wide takes 7
            // blocks and 112 threads, and the last 12 must do nothing.
            if (x < static_cast<unsigned>(w) && y < static_cast<unsigned>(h))
                body(static_cast<int>(x), static_cast<int>(y));
        });
    });
}

} // namespace

// A width or height of 0 is accepted, and computeEnergy and optimize return early for it. Label
// and tile images are not made here but when first needed.
MobCudaMRF::MobCudaMRF(int width, int height, int labels) : mWidth(width), mHeight(height), mLabelCount(labels)
{
    VESK_THROW_CHECK(width >= 0 && height >= 0 && labels >= 1 && labels <= kMaxLabels,
                     "device MRF of %d x %d pixels with %d labels", width, height, labels);
}

MobCudaMRF::~MobCudaMRF() = default;

void MobCudaMRF::setSmoothFunction(int type, const MobDeviceImage<float>& guide, const float* params,
                                   unsigned int count)
{
    mType = type;
    mGuide = guide;
    // At least one float is allocated even for a count of 0. Nothing is copied for a count of 0 or
    // null params.
    mParams = MobDeviceImage<float>(std::max(count, 1u), 1, 1, 1, -1.0f, false);
    if (count && params)
        MobCuda::copyHostToDeviceChecked(mParams.data(), params, count * sizeof(float));
}

// 0 x 0 lets optimize choose the grid from the free device memory. If just one of the two is 0, or
// either is negative, optimize resets the labels and returns without an iteration.
void MobCudaMRF::setGrid(int tilesX, int tilesY)
{
    mTilesX = tilesX;
    mTilesY = tilesY;
}

void MobCudaMRF::ensureLabels()
{
    // A width of 0 means the image has not been made yet, so labels already there survive this
    // call.
    if (mLabels.width() == 0)
        mLabels = MobDeviceImage<unsigned char>(static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 1, 1,
                                                255, false);
}

void MobCudaMRF::resetLabels()
{
    ensureLabels();
    // Labels are one byte each and the image has no row padding, so width * height bytes cover it
    // exactly.
    if (mLabels.data())
        check(Platform::Device::memset(mLabels.data(), 0, static_cast<std::size_t>(mWidth) * mHeight));
}

// Copies the labels row by row, since the source may be pitched; it must be at least as large as
// this image. optimize goes back to label 0 before it iterates, so labels set here matter to
// computeEnergy but are not a starting point for the iterations.
void MobCudaMRF::setLabels(const MobDeviceImage<unsigned char>& labels)
{
    ensureLabels();
    if (!labels.data() || !mLabels.data())
        return;
    check(Platform::Device::memcpy2D(mLabels.data(), static_cast<std::size_t>(mWidth), labels.data(), labels.pitch(),
                                     static_cast<std::size_t>(mWidth), static_cast<std::size_t>(mHeight),
                                     Platform::Device::CopyKind::DeviceToDevice));
}

namespace {

// One thread per pixel: the data cost of the pixel's label.
void calculateDataEnergyKernel(const Platform::Device::BlockContext& ctx, MobDeviceImage<float> cost,
                               MobDeviceImage<unsigned char> labels, MobDeviceImage<float> out)
{
    ctx.threads([&](const MobCuda::Dim3& t) {
        const unsigned x = ctx.blockIdx.x * ctx.blockDim.x + t.x;
        const unsigned y = ctx.blockIdx.y * ctx.blockDim.y + t.y;
        // The cost image has one channel per label, so the label itself is the index and must be
        // below the channel count.
        if (x < out.width() && y < out.height())
            *out.pixel(x, y) = cost.pixel(x, y)[*labels.pixel(x, y)];
    });
}

// One thread per pixel: the smoothness cost towards its left and upper
// neighbours, with the smoothness function of the given type over the
// (tight) guide.
void calculateSmoothEnergyKernel(const Platform::Device::BlockContext& ctx, MobDeviceImage<unsigned char> labels,
                                 MobDeviceImage<float> guideImage, float* params, unsigned type,
                                 MobDeviceImage<float> out)
{
    // Not null here, because computeEnergy launches this kernel just for types that functionOf
    // knows.
    const MobMRFSmoothFunction function = functionOf(static_cast<int>(type));
    const unsigned W = out.width();
    // This view has no pitch, which is why computeEnergy passes a tight copy instead of the guide
    // itself.
    const MobImage<float> guide(guideImage.data(), guideImage.width(), guideImage.height(), 1, guideImage.channels(),
                                false, -1.0f);
    const unsigned char* l = labels.data();
    ctx.threads([&](const MobCuda::Dim3& t) {
        const unsigned x = ctx.blockIdx.x * ctx.blockDim.x + t.x;
        const unsigned y = ctx.blockIdx.y * ctx.blockDim.y + t.y;
        if (x >= W || y >= out.height())
            return;
        const int p = static_cast<int>(y * W + x);
        float v = 0.0f;
        // Looking left and up counts a pair of neighbours once. A 3 x 2 image has 4 horizontal and
        // 3 vertical pairs, 7 in all.
        if (x > 0)
            v += function(p, p - 1, l[p], l[p - 1], guide, params);
        if (y > 0)
            v += function(p, p - static_cast<int>(W), l[p], l[p - W], guide, params);
        *out.pixel(x, y) = v;
    });
}

// A handle over the whole w x h image with the device's 2-D block.
template <class F>
CudaMRF::Kernel kernel2D(const char* name, F entry, int w, int h)
{
    // Sets the shape alone. The caller adds the arguments in the order of the entry's parameters;
    // launch compares their number and sizes, so two swapped pointers would go unnoticed.
    CudaMRF::Kernel k(name, entry);
    const MobCuda::Dim3 block = block2D();
    k.setBlockSize(block);
    k.setGridSize(MobCuda::gridSize(static_cast<unsigned>(w), static_cast<unsigned>(h), block));
    return k;
}

// One thread per pixel of a w x h tile: the pixel's new messages from the
// old ones (type -1: no smoothness function).
void optimizeGridKernel(const Platform::Device::BlockContext& ctx, unsigned w, unsigned h, unsigned L, float* cost,
                        float* old, float* next, MobDeviceImage<float> guideImage, float* params, unsigned type)
{
    const MobMRFSmoothFunction function = functionOf(static_cast<int>(type));
    // The size comes from the tile and not from guideImage, which is an empty image when there is
    // no usable guide.
    const MobImage<float> guide(guideImage.data(), w, h, 1, guideImage.channels(), false, -1.0f);
    const int W = static_cast<int>(w), H = static_cast<int>(h), labels = static_cast<int>(L);
    ctx.threads([&](const MobCuda::Dim3& t) {
        const int x = static_cast<int>(ctx.blockIdx.x * ctx.blockDim.x + t.x);
        const int y = static_cast<int>(ctx.blockIdx.y * ctx.blockDim.y + t.y);
        if (x >= W || y >= H)
            return;
        // The depth cost has its own pair type, built from the guide's data and channel count, the
        // index of its last channel and the first parameter. params[0] is read here, so this type
        // needs at least one parameter to have been set.
        if (function == &MobMRFSmooth::depthHypotheses) {
            const int channels = static_cast<int>(guide.channels());
            MobMRFPass::DepthPairCost pair{guide.data(), channels, channels - 1, params[0]};
            MobMRFPass::sendPixelMessages(cost, old, next, W, H, labels, x, y, pair);
        } else {
            MobMRFPass::AnyPairCost pair{function, &guide, params};
            MobMRFPass::sendPixelMessages(cost, old, next, W, H, labels, x, y, pair);
        }
    });
}

void runAndSynchronize(CudaMRF::Kernel& kernel)
{
    // Waiting matters twice: callers read the results straight afterwards, and image arguments are
    // plain copies of handles that do not keep their memory alive while the kernel runs.
    kernel.launch();
    MobCuda::checkError(Platform::Device::deviceSynchronize());
}

} // namespace

float MobCudaMRF::computeEnergy()
{
    // Without labels, a data cost or pixels there is nothing to measure, and the energy is 0.
    if (mLabels.width() == 0 || mDataCost.width() == 0 || mWidth == 0 || mHeight == 0)
        return 0.0f;
    const int W = mWidth, H = mHeight, L = mLabelCount;
    MobDeviceImage<float> output(static_cast<unsigned>(W), static_cast<unsigned>(H), 1, 1, -1.0f, false);
    std::vector<float> host(static_cast<std::size_t>(W) * H);
    // The kernel indexes the cost by pixel and label, so an image of another shape is left out and
    // the data term is 0.
    const bool costFits = mDataCost.width() == static_cast<unsigned>(W) &&
                          mDataCost.height() == static_cast<unsigned>(H) &&
                          mDataCost.channels() == static_cast<unsigned>(L);
    // Cleared first so that the sum below is 0 when the kernel is skipped.
    output.setZero();
    if (costFits) {
        CudaMRF::Kernel k = kernel2D("CalculateDataEnergyKernel", &calculateDataEnergyKernel, W, H);
        k.addArgument(mDataCost);
        k.addArgument(mLabels);
        k.addArgument(output);
        runAndSynchronize(k);
    }
    MobCuda::copyDeviceToHostChecked(host.data(), output.data(), host.size() * sizeof(float));
    // Summed in double: a float total that has reached 16777216 no longer changes when 1 is added,
    // which large images could run into.
    double data = 0.0;
    for (float v : host)
        data += v;
    // The same image is used again, so without this the data costs would be counted a second time
    // when no smoothness kernel runs.
    output.setZero();
    if (functionOf(mType) && mGuide.width() == static_cast<unsigned>(W) && mGuide.height() == static_cast<unsigned>(H)) {
        // Held in a named variable because its memory has to last until the kernel has finished.
        const MobDeviceImage<float> guideCopy = linearCrop(mGuide, 0, 0, W, H);
        CudaMRF::Kernel k = kernel2D("CalculateSmoothEnergyKernel", &calculateSmoothEnergyKernel, W, H);
        k.addArgument(mLabels);
        k.addArgument(guideCopy);
        k.addArgument(mParams.data());
        k.addArgument(static_cast<unsigned>(mType));
        k.addArgument(output);
        runAndSynchronize(k);
    }
    MobCuda::copyDeviceToHostChecked(host.data(), output.data(), host.size() * sizeof(float));
    double smooth = 0.0;
    for (float v : host)
        smooth += v;
    return static_cast<float>(smooth + data);
}

void MobCudaMRF::tilesForMemory(int width, int height, int labels, std::uint64_t freeBytes, int& tilesX, int& tilesY)
{
    // A fifth of the free memory is held back. Take 2048 x 2048 pixels, 10 labels and
    // 1,000,000,000 free bytes: 800,000,000 are available and the whole image needs 1,514,143,744.
    // Tiles of 1024 still need 881,852,416, tiles of 512 need 723,779,584, so the result is 4 x 4.
    const std::uint64_t reserve = freeBytes / 5;
    const std::uint64_t avail = freeBytes - reserve;
    std::uint64_t g = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const std::uint64_t L = static_cast<std::uint64_t>(labels);
    // This part depends on the whole image and does not shrink with the tiles.
    const std::uint64_t fixed = 16 * L * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    std::uint64_t need = (20 * L + 1) * g * h + fixed;
    // Both sides are halved together, and halving ends once either is 512 or less, even if the
    // need is still above what is available.
    while (need > avail && g > 512 && h > 512) {
        g >>= 1;
        h >>= 1;
        need = (20 * L + 1) * g * h + fixed;
    }
    // A side of 0 would divide by zero, so it counts as one tile.
    tilesX = g ? static_cast<int>(static_cast<std::uint64_t>(width) / g) : 1;
    tilesY = h ? static_cast<int>(static_cast<std::uint64_t>(height) / h) : 1;
}

void MobCudaMRF::optimize()
{
    float previous = 0.0f;
    if (mEnergyThreshold > 0.0f)
        previous = computeEnergy();
    const auto start = std::chrono::steady_clock::now();
    double spent = 0.0;
    const int S = 2 * mLabelCount;
    // 2 * labels floats per pixel: 1000 x 1000 pixels with 10 labels take 80 MB of host memory. On
    // the device, messages are held for one tile at a time.
    mMessages = MobImage<float>(static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 1,
                                static_cast<unsigned>(S), -1.0f);
    // Messages and labels both start again from zero, so a second call does not continue the
    // first.
    std::fill(mMessages.data(), mMessages.data() + mMessages.elementCount(), 0.0f);
    resetLabels();
    // The chosen grid is stored in the members, so later calls keep it until setGrid puts both
    // back to 0.
    if (mTilesX == 0 && mTilesY == 0) {
        std::size_t freeBytes = 0, totalBytes = 0;
        // A failed query counts as no free memory and leads to the smallest tiles: 2048 x 2048
        // pixels become 4 x 4 tiles.
        if (Platform::Device::memGetInfo(&freeBytes, &totalBytes) != Platform::Device::Success)
            freeBytes = 0;
        tilesForMemory(mWidth, mHeight, mLabelCount, freeBytes, mTilesX, mTilesY);
    }
    if (mWidth == 0 || mHeight == 0 || mTilesX <= 0 || mTilesY <= 0)
        return;
    // The division rounds down and the last tile takes the rest: a width of 1000 in 3 tiles gives
    // 0 to 333, 333 to 666 and 666 to 1000.
    const int bw = mWidth / mTilesX, bh = mHeight / mTilesY;
    for (int iteration = 0; iteration < mIterations; ++iteration) {
        for (int j = 0; j < mTilesY; ++j)
            for (int i = 0; i < mTilesX; ++i) {
                const int ix0 = i * bw, ix1 = i == mTilesX - 1 ? mWidth : (i + 1) * bw;
                const int iy0 = j * bh, iy1 = j == mTilesY - 1 ? mHeight : (j + 1) * bh;
                // With more tiles than pixels bw or bh is 0; the tiles before the last are then
                // empty, and the last covers the whole side.
                if (ix1 <= ix0 || iy1 <= iy0)
                    continue;
                // The outer rectangle is cut off at the image edge. With a width of 1000, the tile
                // from 333 to 666 is computed from 323 to 676.
                runTile(std::max(0, ix0 - kDeviceMargin), std::max(0, iy0 - kDeviceMargin),
                        std::min(mWidth, ix1 + kDeviceMargin), std::min(mHeight, iy1 + kDeviceMargin), ix0, iy0, ix1,
                        iy1);
            }
        if (mEnergyThreshold > 0.0f) {
            const float energy = computeEnergy();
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
}

// x0 to y1 bound the computed area with its margin, ix0 to iy1 the part that is kept. Ends are
// exclusive, and the inner rectangle must lie inside the outer one.
void MobCudaMRF::runTile(int x0, int y0, int x1, int y1, int ix0, int iy0, int ix1, int iy1)
{
    const int w = x1 - x0, h = y1 - y0, L = mLabelCount, S = 2 * L;
    const std::size_t tileFloats = static_cast<std::size_t>(w) * h * S;
    // The buffer is kept between tiles of equal size. Tiles at the image edge have less margin and
    // can differ, which makes it anew.
    if (mTileNew.width() != static_cast<unsigned>(w) || mTileNew.height() != static_cast<unsigned>(h) ||
        mTileNew.channels() != static_cast<unsigned>(S))
        mTileNew = MobDeviceImage<float>(static_cast<unsigned>(w), static_cast<unsigned>(h), 1,
                                         static_cast<unsigned>(S), -1.0f, false);
    // A reused buffer still holds the messages of the tile before.
    mTileNew.setZero();
    // A snapshot of the labels before this tile's pass. New labels go into a separate image, and
    // mLabels changes at the very end, for the inner part alone.
    const MobDeviceImage<unsigned char> passLabels = linearCrop(mLabels, x0, y0, w, h);
    MobDeviceImage<unsigned char> newLabels(static_cast<unsigned>(w), static_cast<unsigned>(h), 1, 1, 255, false);

    std::vector<float> hostOld(tileFloats);
    // Rows lie next to each other in hostOld but mWidth pixels apart in mMessages, so they are
    // gathered one at a time.
    for (int y = y0; y < y1; ++y)
        std::memcpy(hostOld.data() + static_cast<std::size_t>(y - y0) * w * S,
                    mMessages.data() + (static_cast<std::size_t>(y) * mWidth + x0) * S,
                    static_cast<std::size_t>(w) * S * sizeof(float));
    MobDeviceImage<float> old(static_cast<unsigned>(w), static_cast<unsigned>(h), 1, static_cast<unsigned>(S), -1.0f,
                              false);
    MobCuda::copyHostToDeviceChecked(old.data(), hostOld.data(), tileFloats * sizeof(float));

    const bool costFits = mDataCost.width() == static_cast<unsigned>(mWidth) &&
                          mDataCost.height() == static_cast<unsigned>(mHeight) &&
                          mDataCost.channels() == static_cast<unsigned>(L);
    MobDeviceImage<float> cost;
    if (costFits)
        cost = linearCrop(mDataCost, x0, y0, w, h);
    MobMRFSmoothFunction function = functionOf(mType);
    MobDeviceImage<float> guideCrop;
    // A guide of another size could not be cropped to the tile, so the smoothness function is
    // dropped for both passes below.
    if (function && mGuide.width() == static_cast<unsigned>(mWidth) &&
        mGuide.height() == static_cast<unsigned>(mHeight))
        guideCrop = linearCrop(mGuide, x0, y0, w, h);
    else
        function = nullptr;
    // For the label pass, which runs as a lambda. The message kernel gets guideCrop and builds the
    // same view itself.
    const MobImage<float> guide(guideCrop.data(), static_cast<unsigned>(w), static_cast<unsigned>(h), 1,
                                guideCrop.channels(), false, -1.0f);
    const float* params = mParams.data();
    const float* costData = cost.data();
    const float* oldData = old.data();
    float* next = mTileNew.data();

    // One thread per pixel for the messages (they are independent), one
    // thread per row for the labels (a row is decided left to right).
    {
        CudaMRF::Kernel k = kernel2D("OptimizeGridKernel", &optimizeGridKernel, w, h);
        k.addArgument(static_cast<unsigned>(w));
        k.addArgument(static_cast<unsigned>(h));
        k.addArgument(static_cast<unsigned>(L));
        k.addArgument(const_cast<float*>(costData));
        k.addArgument(const_cast<float*>(oldData));
        k.addArgument(next);
        k.addArgument(guideCrop);
        k.addArgument(const_cast<float*>(params));
        // All bits set becomes -1 when the kernel converts it back to int, and functionOf answers
        // that with null.
        k.addArgument(function ? static_cast<unsigned>(mType) : ~0u);
        runAndSynchronize(k);
    }
    unsigned char* labels = newLabels.data();
    const unsigned char* pass = passLabels.data();
    // The launch is 1 wide and h high, so y is the row. It works on the new messages in next, so
    // the kernel above must have finished.
    launch2D("OptimizeSmoothKernel", 1, h, [&](int, int y) {
        MobMRFPass::chooseRowLabels(costData, next, pass, labels, w, h, L, y, function, guide, params);
    });

    std::vector<float> hostNew(tileFloats);
    MobCuda::copyDeviceToHostChecked(hostNew.data(), next, tileFloats * sizeof(float));
    const int iw = ix1 - ix0;
    for (int y = iy0; y < iy1; ++y) {
        // For the tile from 333 computed from 323 to 676, w is 353: in the image's first row
        // tileRow is 10 and imageRow 333, in the second 363 and 1333.
        const std::size_t tileRow = static_cast<std::size_t>(y - y0) * w + (ix0 - x0);
        const std::size_t imageRow = static_cast<std::size_t>(y) * mWidth + ix0;
        // Offsets in pixels serve as byte offsets here because a label is one byte; the messages
        // below need the factor S.
        MobCuda::copyDeviceToDeviceChecked(mLabels.data() + imageRow, labels + tileRow, static_cast<std::size_t>(iw));
        std::memcpy(mMessages.data() + imageRow * S, hostNew.data() + tileRow * S,
                    static_cast<std::size_t>(iw) * S * sizeof(float));
    }
}
