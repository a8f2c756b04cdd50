/*
 * Builds, for one view, a score volume and a depth volume with up to labels - 1 depth candidates
 * per pixel, plus a last label of constant score. Set-up fixes the volumes, the images, the depth
 * range and the bin density, in that order, since later steps read members set by earlier ones.
 * The view is then cut into regions; for each, matches along the neighbours' lines are scored and
 * voted into a histogram, whose best bins become the candidates. A pass that throws is repeated
 * with a new region layout unless the error is final. The outcome is left in mStatus.
 */
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <Eigen/LU>

#include "MobCuda/MobCuda.h"
#include "MobCuda/MobImageWarperLUT.h"
#include "VeskBramor/DepthRangeCalculator.h"
#include "VeskBramor/FormatText.h"
#include "VeskBramor/VeskDorneth/BinSelector.h"
#include "VeskBramor/VeskDorneth/DataCalculator.h"
#include "VeskBramor/VeskDorneth/DataFiller.h"
#include "VeskBramor/VeskDorneth/DepthHistogram.h"
#include "VeskBramor/VeskDorneth/DornethDataCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/HistogramPool.h"
#include "VeskBramor/VeskDorneth/MemoryUsageLimits.h"
#include "VeskBramor/VeskDorneth/RegionFactorTable.h"
#include "VeskBramor/VeskDorneth/WindowStatistics.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/SystemUtils.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

namespace {

// Upper bound on one neighbour's samples in one region on the device path. Exceeding it throws in
// processRegion, which makes computeRegions start another pass.
constexpr std::int64_t kMaxSamplesPerNeighbour = 16000000;

// Copies a host image into a device buffer, reusing the buffer when it has
// the image's width and height.
template <class T>
void uploadInto(MobDeviceImage<T>& buffer, const MobImage<T>& host)
{
    // The channel count has to match too, because the row length below is worked out from the
    // host's channels.
    if (buffer.empty() || buffer.width() != host.width() || buffer.height() != host.height() ||
        buffer.channels() != host.channels()) {
        buffer = MobDeviceImage<T>(host, false);
        return;
    }
    // Bytes in one host row: 500 pixels of 10 float channels make 20000.
    const std::size_t row = static_cast<std::size_t>(host.width()) * host.channels() * sizeof(T);
    // When the device rows carry no padding the whole image goes over in one copy. Otherwise the
    // copy has to go row by row, stepping by the pitch on the device and by the packed row length
    // on the host.
    if (buffer.pitch() == row) {
        // The smaller of the two sizes keeps the copy within both buffers.
        const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(host.byteLength()), buffer.byteSize());
        MobCuda::checkError(MobCuda::copyHostToDevice(buffer.data(), host.data(), bytes));
    } else {
        const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(host.height()) * host.depth(),
                                                       static_cast<std::size_t>(buffer.height()) * buffer.depth());
        MobCuda::checkError(Platform::Device::memcpy2D(buffer.data(), buffer.pitch(), host.data(), row, row, rows,
                                                       Platform::Device::CopyKind::HostToDevice));
    }
}

} // namespace

DornethMrfDataCalculator::DornethMrfDataCalculator() : mHistogram(std::make_unique<DepthHistogram>()) {}
DornethMrfDataCalculator::~DornethMrfDataCalculator() = default;

// Returns at once when no pause flag was given. It is called between stages and between regions,
// so a pause takes effect at those points and not inside a region.
void DornethMrfDataCalculator::waitWhilePaused() const
{
    if (mPauseFlag)
        VeskCore::Threads::waitWhile(mPauseFlag, 1000);
}

// mStatus starts as InvalidInput and becomes Computed only when computeRegions returns true.
// imageSizes are the full sizes while images may already be reduced; the ratio of the two later
// gives each neighbour's scale. A negative device selects the host path.
void DornethMrfDataCalculator::compute(const std::vector<ImageSize>& imageSizes,
                                       const std::vector<MobImage<float>>& images, std::int64_t viewIndex,
                                       const std::vector<CameraMatrix>& cameraMatrices,
                                       const VeskBramor::DepthMapViewParameters& parameters,
                                       const std::vector<std::uint64_t>& neighbours, const Eigen::MatrixXd& points,
                                       MobImage<float> priorDepth, const Eigen::Matrix<double, 3, 2>& boundingBox,
                                       const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                       unsigned int deviceCount, int device)
{
    mStatus = InvalidInput;
    const std::size_t cameras = images.size();
    bool valid = cameraMatrices.size() == cameras && imageSizes.size() == cameras;
    // The view, its neighbours and their images must exist.
    if (valid)
        valid = viewIndex >= 0 && static_cast<std::size_t>(viewIndex) < cameras && !neighbours.empty() &&
                parameters.labels >= 2 && parameters.windowSize >= 1 && parameters.epipolarLineStep > 0.0f;
    // The tests build on each other: the list sizes and the view index are checked first, so the
    // images can be indexed here and below.
    if (valid)
        for (std::uint64_t n : neighbours)
            if (n >= cameras || !images[static_cast<std::size_t>(n)].data())
                valid = false;
    if (valid && !images[static_cast<std::size_t>(viewIndex)].data())
        valid = false;
    if (!valid) {
        VeskCore::logLine("Error: Invalid input.");
        return;
    }

    MemoryUsageLimits limits;
    mDeviceCount = std::max(deviceCount, 1u);
    mDevice = device;
    mAbortFlag = abortFlag;
    mPauseFlag = pauseFlag;
    mView = viewIndex;
    mNeighbours = neighbours;
    mParameters = parameters;
    if (mProgress)
        mProgress->resetTicks(mDeviceCount <= 1 ? 1 : 0, "Initializing");
    if (device >= 0)
        MobCuda::setDevice(device);

    mCameraMatrices = cameraMatrices;
    mBoundingBox = boundingBox;
    mImageSizes = imageSizes;
    // The profiler's nesting depth is noted so that sections left open by an exception can be
    // closed again.
    const std::size_t depth = mProfiler.depth();
    try {
        mProfiler.begin("MrfInitData");
        initData();
        mProfiler.end();
        waitWhilePaused();

        mProfiler.begin("MrfInitImages");
        // initImages uploads from mImages, so the images have to be stored first.
        mImages = images;
        initImages();
        mProfiler.end();
        waitWhilePaused();

        mProfiler.begin("MrfDepthRange");
        // The order matters: computeBinDensity divides by the largest range and uses the longest
        // segment, both found by computeDepthRange.
        computeDepthRange(priorDepth, points);
        computeBinDensity();
        mProfiler.end();
        waitWhilePaused();
    } catch (const std::exception&) {
        // Any exception from the three set-up steps ends the view here with NotEnoughMemory; there
        // is no retry, as smaller regions would not change these steps.
        mProfiler.endTo(depth);
        mStatus = NotEnoughMemory;
        return;
    }

    // The histogram's buffers come from the phase's pool and go back to it.
    if (mHistogramPool)
        mHistogram = mHistogramPool->take();
    else if (!mHistogram)
        mHistogram = std::make_unique<DepthHistogram>();
    // The destructor returns the histogram on every way out of compute from here on, including an
    // exception.
    struct GiveBack {
        DornethMrfDataCalculator& calculator;
        ~GiveBack()
        {
            if (calculator.mHistogramPool)
                calculator.mHistogramPool->give(std::move(calculator.mHistogram));
        }
    } giveBack{*this};
    if (computeRegions())
        mStatus = Computed;
}

// Reduces the view and its neighbours to the working resolution, then hands them to compute
// together with the sizes of the full images. Images that take no part are passed on unreduced.
void DornethMrfDataCalculator::computeFromFullImages(
    const std::vector<MobImage<float>>& fullImages, std::int64_t viewIndex, const std::vector<CameraMatrix>& cameraMatrices,
    const VeskBramor::DepthMapViewParameters& parameters, const std::vector<std::uint64_t>& neighbours,
    const Eigen::MatrixXd& points, MobImage<float> priorDepth, const Eigen::Matrix<double, 3, 2>& boundingBox,
    const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag, unsigned int deviceCount, int device)
{
    mStatus = InvalidInput;
    if (fullImages.size() != cameraMatrices.size()) {
        VeskCore::logLine("Error: Invalid input.");
        return;
    }
    std::vector<ImageSize> sizes;
    std::vector<MobImage<float>> working = fullImages;
    for (const MobImage<float>& img : fullImages)
        sizes.emplace_back(static_cast<int>(img.width()), static_cast<int>(img.height()));
    // The conversion to signed lets one range test cover the view and the neighbours: an index too
    // large for the signed type turns negative and is skipped.
    std::vector<std::int64_t> used(neighbours.begin(), neighbours.end());
    used.push_back(viewIndex);
    for (std::int64_t i : used) {
        // A bad index is only skipped here; compute rejects it with InvalidInput.
        if (i < 0 || static_cast<std::size_t>(i) >= fullImages.size() || !fullImages[static_cast<std::size_t>(i)].data())
            continue;
        const MobImage<float>& img = fullImages[static_cast<std::size_t>(i)];
        std::uint32_t w = 0, h = 0;
        float scale = 1.0f;
        VeskBramor::reduceImageSize(img.width(), img.height(),
                                    static_cast<std::uint32_t>(std::max(parameters.resolution, 0)), w, h, scale);
        // The source is the full image and not the working entry, so an index that occurs twice is
        // not reduced twice.
        working[static_cast<std::size_t>(i)] = MobImageWarperLUT::resize(img, w, h, true);
    }
    compute(sizes, working, viewIndex, cameraMatrices, parameters, neighbours, points, priorDepth, boundingBox,
            abortFlag, pauseFlag, deviceCount, device);
}

// Resets the state of a view. It runs once from compute and again at the start of each pass in
// processRegions, so a repeated pass never sees candidates or buffers from the one that failed.
void DornethMrfDataCalculator::initData()
{
    // Emptying the device buffers makes uploadInto allocate anew on the next region.
    mDeviceLineParameterBuffer = MobDeviceImage<float>();
    mDeviceSampleCountBuffer = MobDeviceImage<unsigned int>();
    mDeviceSampleBuffer = MobDeviceImage<float>();
    const std::size_t N = mNeighbours.size();
    mLineParameterImages.clear();
    mSampleCountImages.clear();
    mSampleImages.clear();
    mLineParameterImages.resize(N);
    mSampleCountImages.resize(N);
    mSampleImages.resize(N);
    // The empty list also tells processRegion to build the corner images again when it needs them.
    mNeighbourCorners.clear();

    const ImageSize full = mImageSizes[static_cast<std::size_t>(mView)];
    std::uint32_t W = 0, H = 0;
    float scale = 1.0f;
    VeskBramor::reduceImageSize(static_cast<std::uint32_t>(std::max(full.first, 0)),
                                static_cast<std::uint32_t>(std::max(full.second, 0)),
                                static_cast<std::uint32_t>(std::max(mParameters.resolution, 0)), W, H, scale);
    const unsigned int L = static_cast<unsigned int>(mParameters.labels);
    // A volume is kept when its shape already fits, with one channel per label; otherwise it is
    // replaced.
    auto sized = [&](const MobImage<float>& v) {
        return v.data() && v.width() == W && v.height() == H && v.depth() == 1 && v.channels() == L;
    };
    if (!sized(mScoreVolume))
        mScoreVolume = MobImage<float>(W, H, 1, L, 0.0f);
    if (!sized(mDepthVolume))
        mDepthVolume = MobImage<float>(W, H, 1, L, 0.0f);
    // A kept volume still holds earlier candidates. distributeCandidates writes just the slots it
    // fills, so the rest must be zero beforehand.
    std::fill(mScoreVolume.data(), mScoreVolume.data() + mScoreVolume.elementCount(), 0.0f);
    std::fill(mDepthVolume.data(), mDepthVolume.data() + mDepthVolume.elementCount(), 0.0f);
    const float unknown = mParameters.mrfUnknownDataTerm;
    float* score = mScoreVolume.data();
    const std::uint64_t pixels = static_cast<std::uint64_t>(W) * H;
    // Labels lie next to each other per pixel, and the last one gets the constant score: with L =
    // 4, pixel 2 has it at 2 * 4 + 3 = 11. Its depth stays 0.
    for (std::uint64_t p = 0; p < pixels; ++p)
        score[p * L + (L - 1)] = unknown;
}

void DornethMrfDataCalculator::initImages()
{
    // The device copies serve the device path only; the host path reads the
    // host images.
    if (mDevice < 0)
        return;
    mDeviceImages.clear();
    // The list is indexed by image number, like mImages; entries that are not used stay empty.
    mDeviceImages.resize(mImages.size());
    const std::size_t view = static_cast<std::size_t>(mView);
    mDeviceImages[view] = MobDeviceImage<float>(mImages[view], true);
    // The test for an empty entry uploads a neighbour listed twice, or one equal to the view, a
    // single time.
    for (std::uint64_t n : mNeighbours)
        if (mDeviceImages[static_cast<std::size_t>(n)].empty())
            mDeviceImages[static_cast<std::size_t>(n)] = MobDeviceImage<float>(mImages[static_cast<std::size_t>(n)], true);
}

// Takes the near and far depth per pixel from the calculator, then finds how long the widest of
// these ranges appears in the neighbours. That length, in working pixels, limits the bin density.
void DornethMrfDataCalculator::computeDepthRange(const MobImage<float>& priorDepth, const Eigen::MatrixXd& points)
{
    VeskBramor::DepthRangeParameters p;
    p.resolution = static_cast<std::uint32_t>(std::max(mParameters.resolution, 0));
    p.radius = mParameters.nearZuZRadius;
    p.bucketSize = mParameters.nearZuZPointsBucketSize;
    p.nearestPoints = mParameters.nearZuZPoints;
    p.windowSize = mParameters.windowSize;

    const ImageSize full = mImageSizes[static_cast<std::size_t>(mView)];
    const CameraMatrix& P = mCameraMatrices[static_cast<std::size_t>(mView)];
    VeskBramor::DepthRangeCalculator calculator;
    calculator.setProgressBar(mProgress);
    calculator.compute(p, mBoundingBox,
                       {static_cast<std::uint32_t>(std::max(full.first, 0)),
                        static_cast<std::uint32_t>(std::max(full.second, 0))},
                       P, points, priorDepth, &mProfiler, mDeviceCount);
    mRangeImage = calculator.getRangeImage();
    mLargestRange = calculator.getLargestRange();
    mScale = calculator.getScale();
    const auto pixel = calculator.getLargestRangePixel();

    // Points O + t * r lie on the pixel's viewing ray, with t as the depth along it. The pixel is
    // multiplied by mScale because the matrix works in full-size pixels: at scale 4, pixel (10,
    // 20) becomes (40, 80).
    const Eigen::Vector3d O = VeskBramor::computeCameraCenter(P);
    const Eigen::Matrix3d Minv = P.leftCols<3>().inverse();
    const Eigen::Vector3d r = Minv * Eigen::Vector3d(pixel.first * static_cast<double>(mScale),
                                                     pixel.second * static_cast<double>(mScale), 1.0);
    double lo = 0.0, hi = 0.0;
    // The cast to unsigned rejects negative pixels as well. Without a usable pixel both depths
    // stay 0, the two points coincide and the lower limit at the end applies.
    if (mRangeImage.data() && static_cast<unsigned int>(pixel.first) < mRangeImage.width() &&
        static_cast<unsigned int>(pixel.second) < mRangeImage.height()) {
        lo = mRangeImage(pixel.first, pixel.second, 0, 0);
        hi = mRangeImage(pixel.first, pixel.second, 0, 1);
    }
    const Eigen::Vector3d nearPoint = O + lo * r, farPoint = O + hi * r;
    double longest = 0.0;
    // Both ends of the range are projected into each neighbour; their distance is the length of
    // the line to be searched there.
    for (std::uint64_t n : mNeighbours) {
        const CameraMatrix& Pn = mCameraMatrices[static_cast<std::size_t>(n)];
        const double d = (VeskBramor::projectPointWithMatrix(Pn, nearPoint) -
                          VeskBramor::projectPointWithMatrix(Pn, farPoint))
                             .norm();
        if (d > longest)
            longest = d;
    }
    // Converts full-size to working pixels, with at least 2: a length of 600 at scale 4 gives 150.
    // The lower limit keeps the bin density above zero.
    mLongestEpipolarSegment = std::max(static_cast<float>(longest) / mScale, 2.0f);
}

// Bins per unit of depth, the lower of two limits: the requested bins spread over the longest side
// of the bounding box, and one bin per working pixel of the longest segment. With 512 bins, a side
// of 4, a segment of 150 and a range of 3, these are 128 and 50, so 50 is used.
void DornethMrfDataCalculator::computeBinDensity()
{
    const Eigen::Vector3d extent = (mBoundingBox.col(1) - mBoundingBox.col(0)).cwiseAbs();
    const float e = static_cast<float>(extent.maxCoeff());
    mBinDensity = std::min(static_cast<float>(mParameters.numberOfBins) / e, mLongestEpipolarSegment / mLargestRange);
}

// Repeats whole passes until one succeeds or an error is final. Each outcome is reported to
// updateRegionFactor for this device. Returns false with mStatus set when the view is given up.
bool DornethMrfDataCalculator::computeRegions()
{
    if (mProgress)
        mProgress->resetTicks(mDeviceCount <= 1 ? 1 : 0, "Precomputing depth ranges");
    waitWhilePaused();
    if (aborted())
        return false;
    for (;;) {
        const std::size_t depth = mProfiler.depth();
        try {
            processRegions();
            updateRegionFactor(mDevice, RegionPassSucceeded);
            return true;
        } catch (const std::exception& e) {
            mProfiler.endTo(depth);
            // A failed pass frees the histogram: neither smaller regions nor
            // the phase's next view start with the memory it held.
            if (mHistogram)
                mHistogram->release();
            // Errors are told apart by their exact text, so a message changed where it is thrown
            // must be changed here too, or a final error would lead to endless passes.
            const std::string what = e.what();
            if (what == "not enough host memory") {
                updateRegionFactor(mDevice, RegionViewGaveUp);
                mStatus = NotEnoughMemory;
                return false;
            }
            if (what == "min region size reached") {
                updateRegionFactor(mDevice, RegionViewGaveUp);
                mStatus = RegionTooSmall;
                return false;
            }
            // Any other exception, such as "max data size reached" from processRegion, counts as a
            // failed pass, and the loop goes round again with the layout computed afresh.
            updateRegionFactor(mDevice, RegionPassFailed);
            mProfiler.begin("RebuildRegions");
            mProfiler.end();
        }
    }
}

// One full pass over the view: reset the volumes, lay out the regions, then process them row by
// row. Exceptions from a region go up to computeRegions.
void DornethMrfDataCalculator::processRegions()
{
    try {
        initData();
    } catch (const std::exception&) {
        // This text is one that computeRegions treats as final.
        throw std::runtime_error("not enough host memory");
    }
    computeRegionSize(mNeighbours, mParameters);
    if (mProgress)
        mProgress->resetTicks(mDeviceCount <= 1 ? static_cast<unsigned int>(mRegionsAcross * mRegionsDown) : 0,
                              "Calculating regions");
    mProfiler.begin(VeskBramor::formatText("AllRegions (%d, %d) [%dx%d]", mRegionsAcross, mRegionsDown,
                                           mRegionSide, mRegionSide));
    mProfiler.end();
    mProfiler.begin("MrfAllRegions");
    bool stop = false;
    for (int r = 0; r < mRegionsDown && !stop; ++r) {
        for (int c = 0; c < mRegionsAcross; ++c) {
            mProfiler.begin(
                VeskBramor::formatText("Region (%d, %d) / (%d, %d)", c + 1, r + 1, mRegionsAcross, mRegionsDown));
            mProfiler.end();
            // Regions in the last column and row are cut to the range image: with a side of 512
            // and a width of 1300, column 2 starts at 1024 and is 276 wide.
            ImageRegion region;
            region.x = c * mRegionSide;
            region.y = r * mRegionSide;
            region.width = std::min(mRegionSide, static_cast<int>(mRangeImage.width()) - region.x);
            region.height = std::min(mRegionSide, static_cast<int>(mRangeImage.height()) - region.y);
            // A region that starts beyond the image has no pixels and is skipped, yet still counts
            // as a progress tick, since the tick total is columns times rows.
            if (region.width > 0 && region.height > 0)
                processRegion(region);
            if (mDeviceCount == 1 && mProgress)
                mProgress->update("Calculating regions");
            // The break leaves the inner loop only; stop ends the outer one.
            if (aborted()) {
                stop = true;
                break;
            }
            waitWhilePaused();
        }
    }
    mProfiler.end();
}

void DornethMrfDataCalculator::computeRegionSize(const std::vector<std::uint64_t>& neighbours,
                                                 const VeskBramor::DepthMapViewParameters& parameters)
{
    std::vector<std::pair<int, int>> sizes;
    sizes.reserve(neighbours.size());
    // The layout depends on the working sizes of the neighbours, not on their full sizes.
    for (std::uint64_t n : neighbours) {
        const MobImage<float>& img = mImages[static_cast<std::size_t>(n)];
        sizes.emplace_back(static_cast<int>(img.width()), static_cast<int>(img.height()));
    }
    // The qualified name is needed: unqualified, the member function of the same name would be
    // found instead.
    const RegionLayout layout =
        VeskDorneth::computeRegionSize(sizes, parameters.epipolarLineStep, mDevice, static_cast<int>(mDeviceCount),
                                       mRangeImage.width(), mRangeImage.height());
    mRegionSide = layout.regionSide;
    mRegionsAcross = static_cast<int>(layout.regionsAcross);
    mRegionsDown = static_cast<int>(layout.regionsDown);
}

// Runs one region from window statistics to candidates. The device path samples all neighbours on
// the host, scores them one at a time on the device and votes from host copies; the host path does
// all of this in a single call. Both leave their votes in mHistogram for distributeCandidates.
void DornethMrfDataCalculator::processRegion(const ImageRegion& region)
{
    const std::size_t view = static_cast<std::size_t>(mView);
    const MobImage<float>& viewImage = mImages[view];
    const int windowSize = mParameters.windowSize;
    const bool steerable = mParameters.useSteerableNCC;
    const unsigned int w = static_cast<unsigned int>(region.width);
    const unsigned int h = static_cast<unsigned int>(region.height);

    const bool onDevice = mDevice >= 0;
    const bool withVariance = mParameters.minWindowVariance > 0.0f;
    mProfiler.begin("MrfMean");
    WindowStatistics statistics;
    if (onDevice)
        statistics.computeOnDevice(mDeviceImages[view], region, windowSize, withVariance);
    else
        statistics.computeOnHost(viewImage, region, windowSize, withVariance);
    const double Wv = viewImage.width(), Hv = viewImage.height();
    // Adapts the variance threshold to the image size by its diagonal: 1 for 640 x 480, whose
    // diagonal is 800, and 0.4 for 1600 x 1200.
    const float I = static_cast<float>(800.0 / std::sqrt(Wv * Wv + Hv * Hv));
    mProfiler.end();

    mProfiler.begin("MrfDataInit");
    // The sampling workers run on the host, so a variance computed on the device is copied back
    // for them. Without a variance threshold they get an empty image.
    const MobImage<float> variance = onDevice ? (withVariance ? MobImage<float>(statistics.getDeviceVariance())
                                                              : MobImage<float>())
                                              : statistics.getHostVariance();
    const std::size_t N = mNeighbours.size();
    const unsigned int lineChannels = steerable ? 12u : 10u;
    for (std::size_t j = 0; j < N; ++j) {
        // Images are reused between regions of equal size. The size test is enough, because
        // initData empties the lists at the start of each pass and the channel count is fixed
        // within a pass.
        if (mLineParameterImages[j].width() != w || mLineParameterImages[j].height() != h)
            mLineParameterImages[j] = MobImage<float>(w, h, 1, lineChannels, -1.0f);
        if (mSampleCountImages[j].width() != w || mSampleCountImages[j].height() != h)
            mSampleCountImages[j] = MobImage<unsigned int>(w, h, 1, 2, 0u);
    }
    std::vector<float> scales(N, 1.0f);
    std::vector<std::unique_ptr<DornethMrfDataCalculatorWorker>> workers(N);
    for (std::size_t j = 0; j < N; ++j) {
        const std::size_t n = static_cast<std::size_t>(mNeighbours[j]);
        const ImageSize full = mImageSizes[n];
        // Full width over working width: 4000 against 1000 gives 4.
        scales[j] = static_cast<float>(full.first) / static_cast<float>(mImages[n].width());
        DornethSamplingParameters sp;
        sp.windowSize = windowSize;
        sp.lineStep = mParameters.epipolarLineStep;
        sp.rangeScale = mScale;
        sp.varianceThreshold = I * mParameters.minWindowVariance;
        sp.neighbourScale = scales[j];
        sp.steerable = steerable ? 1 : 0;
        workers[j] = std::make_unique<DornethMrfDataCalculatorWorker>(
            mCameraMatrices[view], mCameraMatrices[n], static_cast<unsigned int>(std::max(full.first, 0)),
            static_cast<unsigned int>(std::max(full.second, 0)), region, sp, mRangeImage, variance, viewImage,
            mLineParameterImages[j], mSampleCountImages[j]);
    }
    HistogramValues values;
    values.largestRange = mLargestRange;
    values.binDensity = mBinDensity;
    values.nccThreshold = mParameters.nccThreshold;
    values.lineStep = mParameters.epipolarLineStep;
    std::vector<std::int64_t> totals(N, 0);
    if (onDevice) {
        // Each neighbour's region list in one piece for the device.
        {
            // All workers finish within run, so the totals can be read right after it.
            VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
            for (const auto& worker : workers)
                pool.add(worker.get());
            pool.run();
        }
        for (std::size_t j = 0; j < N; ++j)
            totals[j] = workers[j]->getTotalSamples();
        // Checked before any upload, so a region that is too large fails before device work on its
        // samples begins.
        for (std::int64_t c : totals)
            if (c > kMaxSamplesPerNeighbour)
                throw std::runtime_error("max data size reached");
        mProfiler.end();
    } else {
        std::vector<const DornethMrfDataCalculatorWorker*> samplers;
        for (const auto& worker : workers) {
            // The workers are only prepared here and not run; scoreAndVoteOnHost drives them
            // through samplers.
            worker->prepare();
            samplers.push_back(worker.get());
        }
        mProfiler.end();
        // Rows are sampled, filled, scored and voted in one pass (the four
        // stages' work), timed under "MrfHist".
        mProfiler.begin("MrfDataFill");
        mProfiler.end();
        mProfiler.begin("MrfDataCalc");
        mProfiler.end();
        mProfiler.begin("MrfHist");
        // Ordered like mNeighbours, so index j means the same neighbour here as in the line, count
        // and scale lists.
        std::vector<MobImage<float>> neighbourImages(N);
        for (std::size_t j = 0; j < N; ++j)
            neighbourImages[j] = mImages[static_cast<std::size_t>(mNeighbours[j])];
        // Rotated windows read their taps' corners from quads made once per
        // view.
        if (steerable && mNeighbourCorners.size() != N) {
            mNeighbourCorners.clear();
            for (std::size_t j = 0; j < N; ++j)
                mNeighbourCorners.push_back(DornethDataCalculatorWorker::cornerImage(neighbourImages[j]));
        }
        DataCalculator::scoreAndVoteOnHost(viewImage, statistics.getHostMean(), neighbourImages, region, windowSize,
                                           mParameters.epipolarLineStep, steerable, samplers, mLineParameterImages,
                                           mSampleCountImages, scales, values, mRangeImage, *mHistogram,
                                           steerable ? &mNeighbourCorners : nullptr);
        mProfiler.end();
    }
    // The workers have to live until here: the device path reads its totals from them and the host
    // path samples through them.
    workers.clear();
    // The device buffers are shared by all neighbours, so each one's scored samples must reach its
    // host image before the next neighbour overwrites them.
    for (std::size_t j = 0; j < N && onDevice; ++j) {
        if (totals[j] <= 0)
            continue;
        const std::size_t n = static_cast<std::size_t>(mNeighbours[j]);
        mProfiler.begin("MrfDataFill");
        uploadInto(mDeviceLineParameterBuffer, mLineParameterImages[j]);
        uploadInto(mDeviceSampleCountBuffer, mSampleCountImages[j]);
        DataFiller::fillOnDevice(mDeviceSampleCountBuffer, mDeviceLineParameterBuffer, region,
                                 mParameters.epipolarLineStep, mDeviceSampleBuffer, totals[j], steerable);
        mProfiler.end();
        mProfiler.begin("MrfDataCalc");
        DataCalculator::calculateOnDevice(mDeviceImages[view], statistics.getDeviceMean(), mDeviceImages[n], region,
                                          windowSize, mDeviceSampleBuffer, totals[j]);
        mProfiler.end();
        // A host image that is too narrow, or has other channels, is replaced by a copy of the
        // whole buffer. Otherwise it is kept and just the first totals[j] samples are copied: an
        // image 5000 wide serves 3000 samples without a new allocation.
        if (static_cast<std::int64_t>(mSampleImages[j].width()) < totals[j] ||
            mSampleImages[j].channels() != mDeviceSampleBuffer.channels()) {
            mProfiler.begin("MrfDataCpy1");
            mSampleImages[j] = MobImage<float>(mDeviceSampleBuffer);
            mProfiler.end();
        } else {
            mProfiler.begin("MrfDataCpy2");
            mSampleImages[j].copyFromDevice(mDeviceSampleBuffer, static_cast<std::size_t>(totals[j]));
            mProfiler.end();
        }
    }
    if (onDevice) {
        mProfiler.begin("MrfHist");
        // Voting waits until the loop above has ended, as it takes the samples of all neighbours
        // together.
        mHistogram->compute(mSampleImages, mLineParameterImages, mSampleCountImages, scales, values, mRangeImage);
        mProfiler.end();
    }

    mProfiler.begin("MrfDist");
    distributeCandidates(mHistogram->getVotes(), mHistogram->getOffsets(), mHistogram->getBinSpan(), region);
    mProfiler.end();
}

// Turns the best bins of each pixel into scores and depths in the view's volumes. Votes, offsets
// and spans are indexed within the region, the volumes and the range image within the view.
void DornethMrfDataCalculator::distributeCandidates(const MobImage<float>& votes, const MobImage<float>& offsets,
                                                    const MobImage<unsigned int>& binSpan,
                                                    const ImageRegion& region)
{
    const std::int64_t B = DepthHistogram::binCount(mLargestRange, mBinDensity);
    const std::size_t L = static_cast<std::size_t>(mParameters.labels);
    // The last label is reserved for the constant score, so at most L - 1 bins are picked: 7 for 8
    // labels and 200 bins, but 5 if there are only 5 bins.
    const std::size_t m = static_cast<std::size_t>(std::min<std::int64_t>(B, static_cast<std::int64_t>(L) - 1));
    if (m == 0 || !votes.data())
        return;
    // The border left without candidates is one pixel wider than half the window: with a window of
    // 7, b is 3 and Y runs from 4 to Hr - 5.
    const int b = mParameters.windowSize / 2;
    const float nearest = static_cast<float>(mParameters.numberOfNearestCameras);
    const int Wr = static_cast<int>(mRangeImage.width()), Hr = static_cast<int>(mRangeImage.height());
    const int width = std::min<int>(region.width, static_cast<int>(votes.width()));
    const int height = std::min<int>(region.height, static_cast<int>(votes.height()));
    const unsigned int Lc = static_cast<unsigned int>(L);
    // Rows are independent: each pixel writes only its own candidates. Rows
    // at the view's borders have none: taken as threads come free. Each
    // row's bins are cleared for the next region once read.
#pragma omp parallel for schedule(dynamic, 4)
    for (int k = 0; k < height; ++k) {
        const int Y = region.y + k;
        // The row test in the loop condition does not depend on i, so a border row ends at once
        // but still reaches clearSpans below.
        for (int i = 0; i < width && b < Y && Y < Hr - b - 1; ++i) {
            const int X = region.x + i;
            if (!(b < X && X < Wr - b - 1))
                continue;
            const float g = mRangeImage(X, Y, 0, 0);
            // The pixel's two span values bound the bins handed to the selector.
            const unsigned int* span = binSpan.data() + binSpan.index(i, k, 0, 0);
            BinSelector selector(votes, static_cast<unsigned int>(i), static_cast<unsigned int>(k), span[0], span[1],
                                 m);
            const std::vector<std::int64_t> picks = selector.selectBest();
            const float* v = votes.data() + votes.index(i, k, 0, 0);
            const float* o = offsets.data() + offsets.index(i, k, 0, 0);
            float* score = mScoreVolume.data() + mScoreVolume.index(X, Y, 0, 0);
            float* depth = mDepthVolume.data() + mDepthVolume.index(X, Y, 0, 0);
            for (std::size_t p = 0; p < picks.size() && p < Lc - 1; ++p) {
                const std::int64_t n = picks[p];
                // A skipped pick leaves its slot at the zeros set by initData, so later candidates
                // do not move up.
                if (n < 0)
                    continue;
                const float t = v[n];
                // Written as a negation so that NaN is skipped as well.
                if (!(t > 0.0f))
                    continue;
                // Maps votes into the range from 0 to 1, rising with t: with nearest = 4, a vote
                // of 2 gives 4 / 8 = 0.5 and a vote of 6 gives 36 / 40 = 0.9.
                score[p] = t * t / (nearest + t * t);
                // Bin start within the largest range, plus the pixel's near depth and the bin's
                // offset: bin 50 of 200 over a range of 4, with g = 10 and an offset of 0.01,
                // gives 1 + 10 + 0.01 = 11.01.
                depth[p] = static_cast<float>(n) / static_cast<float>(B) * mLargestRange + g + o[n];
            }
        }
        // Must follow the reading of the row, and touches this row alone, so other threads' rows
        // are unaffected.
        mHistogram->clearSpans(static_cast<unsigned int>(k), static_cast<unsigned int>(k) + 1);
    }
    // The parallel loop ends with a barrier, so every row it covers has been cleared by now.
    mHistogram->markCleared();
}

} // namespace VeskDorneth
