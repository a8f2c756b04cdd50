/*
 * Moves the vertices of a mesh in repeated passes so that pairs of photographs agree better while
 * the surface stays smooth. A run first tests by trial allocation what memory can be used, then
 * chooses camera pairs, stores their images and groups the pairs into clusters. Each pass takes
 * smoothing gradients from the umbrella operator, sums the pairs' photometric gradients per vertex
 * in a host or device accumulator, blends both and moves the mesh by a shrinking step. The
 * iteration, pair and cluster counters are shared by the passes, the status lines and the progress
 * text. Failures travel as exceptions whose text becomes the result code.
 */
#include "photoconsistency/PhotoconsistencyRefiner.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "MobCuda/MobCuda.h"
#include "MobCuda/MobImageContainer.h"
#include "MobCuda/MobImagePool.h"
#include "MobCuda/MobImageStorage.h"
#include "Platform/SystemInfo.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"
#include "photoconsistency/PhotometricMesh.h"
#include "photoconsistency/PhotometricPairStep.h"
#include "photoconsistency/PhotometricPlyShapes.h"
#include "photoconsistency/UmbrellaOperator.h"
#include "photoconsistency/ZBufferData.h"

namespace {

// Restores the calling thread's memory fractions on every way out.
class MemoryFractions {
public:
    // The initialiser list reads the old fractions before the body overwrites them, so the order
    // of these two steps matters. Nested objects have to end in reverse order of creation for the
    // outer values to come back.
    MemoryFractions(float host, float device) : mHost(usableHostMemoryFraction), mDevice(usableDeviceMemoryFraction)
    {
        usableHostMemoryFraction = host;
        usableDeviceMemoryFraction = device;
    }
    ~MemoryFractions()
    {
        usableHostMemoryFraction = mHost;
        usableDeviceMemoryFraction = mDevice;
    }

private:
    float mHost, mDevice;
};

template <class E>
MobImage<E> hostRequest(unsigned int w, unsigned int h, unsigned int d, unsigned int c, bool pitched, bool second,
                        const std::string& label)
{
    return MobImagePool::acquireHostImage(MobImageRequest<E>(w, h, d, c, E(0), pitched, second), label);
}

template <class E>
MobDeviceImage<E> deviceRequest(unsigned int w, unsigned int h, unsigned int d, unsigned int c, bool pitched,
                                bool second, const std::string& label)
{
    return MobImagePool::acquireDeviceImage(MobImageRequest<E>(w, h, d, c, E(0), pitched, second), label);
}

// One row of the reservation table.
struct Reservation {
    const char* label;
    char element; // 'f' float, 'i' int32, 'u' uint64, 'd' double, 'c' float container
    bool hostOnly;
    unsigned int w, h, d, c; // 0 stands for the sizes below
    bool pitched, second;
};

// Markers for sizes known only at run time, counting up from 1000001, so kF is 1000004. Sizes
// swaps them for real values, which means that a literal size in the table has to stay below
// 1000001.
enum : unsigned int { kW = 1000001, kH, kV, kF };

// The rows are all held at the same time during a trial reservation, so it is their sum that is
// tested and not the largest of them. A row such as "gradient - photometric" asks for 4 floats for
// each of the mesh's vertices.
const Reservation kTable[] = {
    {"image row", 'f', false, kH, 1, 2, 1, false, false},
    {"container 1", 'c', false, kW, kH, 4, 1, true, false},
    {"container 2", 'c', false, kW, kH, 3, 1, true, false},
    {"container 3", 'c', false, kW, kH, 3, 1, true, false},
    {"warp data", 'f', false, kW, kH, 4, 1, true, false},
    {"zncc", 'f', false, kW, kH, 3, 1, true, false},
    {"normal map", 'f', false, kW, kH, 3, 1, true, false},
    {"barycentric map", 'f', false, kW, kH, 3, 1, true, false},
    {"image 1", 'f', false, kW, kH, 1, 1, true, false},
    {"image 2", 'f', false, kW, kH, 1, 1, true, false},
    {"image 3", 'f', false, kW, kH, 1, 1, true, false},
    {"variance - result 1", 'f', false, kW, kH, 2, 1, true, false},
    {"variance - result 2", 'f', false, kW, kH, 2, 1, true, false},
    {"variance - result 3", 'f', false, kW, kH, 1, 1, true, false},
    {"gradient - image dx", 'f', false, kW, kH, 1, 1, true, false},
    {"gradient - image dy", 'f', false, kW, kH, 1, 1, true, false},
    {"zbuffer - depth map 1", 'f', false, kW, kH, 1, 1, true, false},
    {"zbuffer - depth map 2", 'f', false, kW, kH, 1, 1, true, false},
    {"zbuffer - face map 1", 'i', false, kW, kH, 1, 1, true, false},
    {"zbuffer - face map 2", 'i', false, kW, kH, 1, 1, true, false},
    {"zbuffer - info", 'u', false, kW, kH, 1, 1, true, false},
    {"debug", 'i', true, kW, kH, 1, 3, true, false},
    {"kernel 1", 'f', false, 3, 3, 1, 1, false, true},
    {"kernel 2", 'f', false, 3, 5, 1, 1, false, true},
    {"kernel 3", 'f', false, 5, 7, 1, 1, false, true},
    {"kernel transposed 1", 'f', false, 3, 3, 1, 1, false, true},
    {"kernel transposed 2", 'f', false, 5, 3, 1, 1, false, true},
    {"kernel transposed 3", 'f', false, 7, 5, 1, 1, false, true},
    {"zbuffer - points", 'f', false, kV, 4, 1, 1, false, false},
    {"mean value", 'f', false, 1, 1, 2, 1, false, false},
    {"vertices", 'f', false, kV, 3, 1, 1, false, false},
    {"normals", 'f', false, kF, 3, 1, 1, false, false},
    {"triangles", 'i', false, kF, 3, 1, 1, false, false},
    {"gradient - photometric", 'f', false, 4, kV, 1, 1, false, false},
    {"gradient - photometric global", 'd', false, 4, kV, 1, 1, false, false},
    {"gradient - photometric partial sum", 'd', true, 4, kV, 1, 1, false, false},
    {"gradient - smooth 1st derivative", 'd', true, 3, kV, 1, 1, false, false},
    {"gradient - smooth 2nd derivative", 'd', true, 3, kV, 1, 1, false, false},
    {"gradient - final", 'd', true, 3, kV, 1, 1, false, false},
};

// The zeros are the starting point for the maxima in reservationSizes; a mesh without cameras
// keeps W and H at 0.
struct Sizes {
    unsigned int W = 0, H = 0, V = 0, F = 0;
    // A value that is no marker passes through unchanged: 3 stays 3, while kV becomes the vertex
    // count.
    unsigned int operator()(unsigned int v) const
    {
        switch (v) {
        case kW: return W;
        case kH: return H;
        case kV: return V;
        case kF: return F;
        default: return v;
        }
    }
};

// The place is chosen at compile time and the element type at run time from the row's letter. The
// image goes into MobImageStorage, which holds it until the reservation releases the storage. A
// letter outside the five cases reserves nothing and reports nothing, so a new element type needs
// a case in both branches.
template <bool Device>
void makeRequest(const Reservation& r, const Sizes& s)
{
    const unsigned int w = s(r.w), h = s(r.h), d = r.d, c = r.c;
    const std::string label = r.label;
    if constexpr (Device) {
        switch (r.element) {
        case 'f': MobImageStorage::store(deviceRequest<float>(w, h, d, c, r.pitched, r.second, label)); break;
        case 'i': MobImageStorage::store(deviceRequest<int>(w, h, d, c, r.pitched, r.second, label)); break;
        case 'u':
            MobImageStorage::store(deviceRequest<std::uint64_t>(w, h, d, c, r.pitched, r.second, label));
            break;
        case 'd': MobImageStorage::store(deviceRequest<double>(w, h, d, c, r.pitched, r.second, label)); break;
        case 'c':
            MobImageStorage::store(MobImagePool::acquireDeviceImageContainer(
                MobImageRequest<float>(w, h, d, c, 0.0f, r.pitched, r.second), label));
            break;
        }
    } else {
        switch (r.element) {
        case 'f': MobImageStorage::store(hostRequest<float>(w, h, d, c, r.pitched, r.second, label)); break;
        case 'i': MobImageStorage::store(hostRequest<int>(w, h, d, c, r.pitched, r.second, label)); break;
        case 'u': MobImageStorage::store(hostRequest<std::uint64_t>(w, h, d, c, r.pitched, r.second, label)); break;
        case 'd': MobImageStorage::store(hostRequest<double>(w, h, d, c, r.pitched, r.second, label)); break;
        case 'c':
            MobImageStorage::store(MobImagePool::acquireHostImageContainer(
                MobImageRequest<float>(w, h, d, c, 0.0f, r.pitched, r.second), label));
            break;
        }
    }
}

// Width and height are maximised separately, so the result may match no single photograph: images
// of 4000 x 3000 and 3000 x 4000 give 4000 x 4000, into which both fit.
Sizes reservationSizes(const PhotometricMesh& mesh)
{
    Sizes s;
    for (std::uint32_t i = 0; i < mesh.getCameraCount(); ++i) {
        s.W = std::max(s.W, mesh.getImageWidth(i));
        s.H = std::max(s.H, mesh.getImageHeight(i));
    }
    s.V = static_cast<unsigned int>(mesh.n_vertices());
    s.F = static_cast<unsigned int>(mesh.n_faces());
    return s;
}

// Gives each camera once and in ascending order. Pairs that are not in ascending order are passed
// over, by the same test as in pairPass, so the pairs (1,2), (2,5) and (4,3) give cameras 1, 2 and
// 5.
std::set<int> clusterCameras(const CameraClustering::Cluster& cluster)
{
    std::set<int> cameras;
    for (const auto& p : cluster)
        if (p.first < p.second) {
            cameras.insert(p.first);
            cameras.insert(p.second);
        }
    return cameras;
}

// Zero bytes are the double 0.0, so one memset over the whole byte length is enough here; the
// device overload has to go by rows because its pitch may exceed the row's data.
void clearAccumulator(MobImage<double>& a)
{
    std::memset(a.mData, 0, static_cast<std::size_t>(a.mByteLength));
}
void clearAccumulator(MobDeviceImage<double>& a)
{
    // The width is given in bytes, 8 for each double, and the rows of all slices are cleared as
    // one tall image. Padding between the rows is left as it is.
    MobCuda::checkError(Platform::Device::memset2D(a.mData, a.mPitch, 0,
                                                   static_cast<std::size_t>(a.mWidth) * a.mChannels * 8,
                                                   static_cast<std::size_t>(a.mHeight) * a.mSlices));
}

// One pair's working images in float layers of the working resolution, and
// its per-vertex and per-face tables, for the number of pairs run at once.
constexpr std::uint64_t kPairImageLayers = 48;
constexpr std::uint64_t kPairVertexBytes = 64;
constexpr std::uint64_t kPairFaceBytes = 32;

PhotometricPairStep::Options stepOptions(const PhotoconsistencyOptions& options)
{
    PhotometricPairStep::Options o;
    o.varianceThreshold = options.varianceThreshold;
    o.maxSimilarityError = options.maxSimilarityError;
    o.minPairAngle = options.minPairAngle;
    o.maxPairAngle = options.maxPairAngle;
    o.maxViewAngle = options.maxViewAngle;
    o.gradientWindowSize = options.gradientWindowSize;
    o.meanWindowSize = options.meanWindowSize;
    o.blurWindowSize = options.blurWindowSize;
    // The stop rule and the undo of rising moves work on the pass energy, which is the sum of the
    // pair scores. A convergence threshold therefore needs the scores even when computeScore is
    // off.
    o.computeScore = options.computeScore || options.convergenceThreshold > 0.0f;
    o.debugFolder = options.pairDebugOutput ? options.debugFolder : std::string();
    return o;
}

// The host and device overloads let iterate read the finished accumulator in the same way
// whichever type it was instantiated with.
MobImage<double> hostCopy(const MobImage<double>& p) { return p; }
MobImage<double> hostCopy(const MobDeviceImage<double>& p)
{
    MobImage<double> r = MobImagePool::acquireHostImage(
        MobImageRequest<double>(p.mWidth, p.mHeight, 1, 1, -1.0, false, false), "");
    // Bytes in one tightly packed host row: 4 doubles make 32. When the device rows are packed
    // too, a single block copy does; otherwise the rows are copied one by one so that the padding
    // stays behind. Both ways are limited to the smaller of the two images.
    const std::size_t row = static_cast<std::size_t>(r.mWidth) * 8;
    if (p.mPitch == row)
        MobCuda::checkError(
            MobCuda::copyDeviceToHost(r.mData, p.mData, std::min<std::size_t>(p.byteSize(), r.mByteLength)));
    else
        MobCuda::checkError(Platform::Device::memcpy2D(r.mData, row, p.mData, p.mPitch, row,
                                                       std::min(p.mHeight, r.mHeight),
                                                       Platform::Device::CopyKind::DeviceToHost));
    return r;
}

// There is no general definition, so only the two accumulator types below can be used. Both hold
// one row of 4 doubles per vertex: the three summed gradient components and the weight by which
// iterate divides them.
template <class A>
A acquireAccumulator(unsigned int n);
template <>
MobImage<double> acquireAccumulator<MobImage<double>>(unsigned int n)
{
    return MobImagePool::acquireHostImage(MobImageRequest<double>(4, n, 1, 1, -1.0, false, false), "");
}
template <>
MobDeviceImage<double> acquireAccumulator<MobDeviceImage<double>>(unsigned int n)
{
    return MobImagePool::acquireDeviceImage(MobImageRequest<double>(4, n, 1, 1, -1.0, false, false), "");
}

} // namespace

// The options are copied, so later changes by the caller do not reach a run. The mesh, the two
// flags and the progress bar are kept as pointers and have to outlive the refiner.
PhotoconsistencyRefiner::PhotoconsistencyRefiner(PhotometricMesh* mesh, const PhotoconsistencyOptions& options,
                                                 const std::atomic<bool>* abortFlag,
                                                 const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
    : mMesh(mesh), mAbortFlag(abortFlag), mPauseFlag(pauseFlag), mOptions(options), mProgress(progress),
      mClustering(mesh)
{
    mClustering.setDebugFolder(mOptions.clusterDebugOutput ? mOptions.debugFolder : std::string());
    mClustering.setVerboseLevel(mOptions.verboseLevel);
    if (mOptions.forceScore > 0)
        mOptions.computeScore = true;
}

// The position in the list is the code, so "not enough clusters" gives 3. The order has to agree
// with the result enumeration, and the texts have to equal, letter for letter, those thrown
// elsewhere in this class. Any other message, such as that of a failed allocation inside a
// library, becomes Error.
std::int32_t PhotoconsistencyRefiner::resultCodeFromText(const std::string& text)
{
    static const char* const texts[] = {"computation success",      "computation cancelled",
                                        "computation error",        "not enough clusters",
                                        "not enough host memory",   "not enough device memory",
                                        "not enough disk space"};
    for (std::int32_t i = 0; i < 7; ++i)
        if (text == texts[i])
            return i;
    return Error;
}

void PhotoconsistencyRefiner::progressUpdate(const char* text) const
{
    if (mProgress)
        mProgress->update(text);
}

void PhotoconsistencyRefiner::checkCancelled()
{
    // The pause is waited out before the abort flag is read, so a cancel requested during a pause
    // takes effect as soon as the wait ends. hostPairs calls this on its worker threads, where the
    // exception has to be caught inside the parallel region.
    if (mPauseFlag)
        VeskCore::Threads::waitWhile(mPauseFlag, 1000);
    if (mAbortFlag && mAbortFlag->load())
        throw std::runtime_error("computation cancelled");
}

// Runs before the stages and again after them, also when a stage failed, because run catches the
// exception first. The second call puts back the requested device list, which prepareMemory may
// have shortened.
void PhotoconsistencyRefiner::resetEnvironment()
{
    MobImagePool::initialize();
    MobImagePool::release(-2);
    MobImagePool::setLogLevel(mOptions.verboseLevel - 3);
    mMesh->setCudaDevices(mOptions.deviceList);
    mMesh->setMaxResolution(mOptions.maxResolution);
    mMesh->setTempFolder(mOptions.tempPath);
    mMesh->removeCacheFiles();
    mMesh->configureStorage(0, 0);
}

// The stages report failure by exception, which is turned into a code here, so the closing reset
// and the summary are reached in either case. throwOnError then throws one general text for every
// code but Success that came out of the stages, a cancelled run included. Fewer than two cameras
// returns Error before any stage starts.
std::int32_t PhotoconsistencyRefiner::run(bool throwOnError)
{
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Refinement";
    // The refiner can be run again: energies, image statistics, pair times and the carried move
    // belong to one run, and a new one must not be steered by those of the last.
    mEnergies.clear();
    mConverged = false;
    mImageTerms.clear();
    mPairSeconds.clear();
    mVelocity.clear();
    const int n = static_cast<int>(mMesh->getCameraCount());
    if (n < 2) {
        mSummary.end(VeskCore::RunSummary::Termination::InvalidInput,
                     "the mesh is seen by " + std::to_string(n) + (n == 1 ? " photograph" : " photographs") +
                         "; at least 2 are needed");
        return Error;
    }
    const auto runStart = std::chrono::steady_clock::now();
    auto stageStart = runStart;
    // Moves its argument on to the present, so consecutive calls time adjoining stages without
    // gaps: calls 2 and 5 seconds after the start return 2 and 3.
    const auto since = [](std::chrono::steady_clock::time_point& from) {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - from).count();
        from = now;
        return seconds;
    };
    if (mProgress) {
        mProgress->resetGlobalTicks(0, "Initializing...");
        mProgress->resetTicks(1, "Initializing...");
    }
    resetEnvironment();
    for (int d : mMesh->getCudaDevices())
        MobCuda::logDeviceInfo(d, mOptions.alignedDeviceInfo);
    // A camera has at most n - 1 neighbours, and a cluster needs two cameras to hold a pair; a
    // cluster size of 0 asks for all cameras. With n = 4, 5 neighbours become 3, and cluster sizes
    // 0, 1 and 5 become 4, 2 and 4.
    mOptions.numberOfNeighbors = std::max(1, std::min(mOptions.numberOfNeighbors, n - 1));
    mOptions.maxClusterSize = mOptions.maxClusterSize == 0 ? n : std::max(2, std::min(mOptions.maxClusterSize, n));
    std::int32_t code = Success;
    {
        // The block around the stages ends the raised fractions before the final reset, also when
        // a stage throws.
        MemoryFractions fractions(0.96f, 0.92f);
        VeskCore::logLine("Mesh: ", static_cast<std::int64_t>(mMesh->n_vertices()), " vertices, ",
                          static_cast<std::int64_t>(mMesh->n_faces()), " triangles.");
        mIteration = 0;
        mIterationCount = mOptions.maxIterations;
        // One global tick for each pass and one for each of the three preparing stages for
        // neighbours, images and clusters: 45 iterations give 48. An early stop leaves the rest
        // unused.
        if (mProgress)
            mProgress->resetGlobalTicks(static_cast<unsigned int>(mOptions.maxIterations + 3),
                                        "Computing photoconsistency...");
        try {
            // This first trial comes before any real work, so a mesh whose tables and images
            // cannot be held ends the run early and unusable devices are already gone from the
            // list.
            prepareMemory(false);
            prepareNeighbors();
            const Eigen::MatrixXi& pairs = mClustering.getPairMatrix();
            mSummary.addStage("neighbours", since(stageStart))
                .count("cameras", n)
                .count("pairs", static_cast<std::int64_t>((pairs.array() > 0).count()));
            prepareImages();
            mSummary.addStage("images", since(stageStart));
            // The second trial also counts image slots and may lower maxClusterSize, so it has to
            // come before prepareClusters, which sizes the storage and the clusters by that value.
            prepareMemory(true);
            prepareClusters();
            mSummary.addStage("clusters", since(stageStart))
                .count("clusters", static_cast<std::int64_t>(mClustering.getClusters().size()));
            runPasses();
            mSummary.addStage("passes", since(stageStart))
                .count("iterations", mIteration)
                .count("vertices", static_cast<std::int64_t>(mMesh->n_vertices()));
        } catch (const std::exception& e) {
            VeskCore::logLine("*** ERROR *** (", e.what(), ")");
            code = resultCodeFromText(e.what());
        }
    }
    // The statistics of the photographs can be large, and the refiner may live on long after the
    // run.
    mImageTerms.clear();
    if (mProgress) {
        mProgress->resetGlobalTicks(0, "Finalizing...");
        mProgress->resetTicks(1, "Finalizing...");
    }
    resetEnvironment();
    mSummary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
    endSummary(code);
    if (code != Success && throwOnError)
        throw std::runtime_error("computation error");
    return code;
}

const char* PhotoconsistencyRefiner::resultText(std::int32_t code)
{
    switch (code) {
    case Success: return "refined";
    case Cancelled: return "cancelled";
    case NotEnoughClusters: return "not enough clusters";
    case NotEnoughHostMemory: return "not enough host memory";
    case NotEnoughDeviceMemory: return "not enough device memory";
    case NotEnoughDiskSpace: return "not enough disk space";
    default: return "computation error";
    }
}

// Adds the fall of the energy to a successful summary only when enough passes were scored; with a
// window of 4 that takes 6. A decrease of 0.0123 reads "1.23 % over the last 4". mConverged only
// selects the wording.
void PhotoconsistencyRefiner::endSummary(std::int32_t code)
{
    using T = VeskCore::RunSummary::Termination;
    if (code == Success) {
        std::string how;
        double decrease = 0.0;
        const int window = std::max(1, mOptions.convergenceWindow);
        if (energyDecrease(mEnergies, window, decrease)) {
            std::ostringstream s;
            s << std::fixed << std::setprecision(2) << 100.0 * decrease << " % over the last " << window;
            how = (mConverged ? " (the energy settled: " : " (the most iterations; the energy fell by ") + s.str() +
                  ")";
        }
        mSummary.end(T::Success, std::string("refined in ") + std::to_string(mIteration) + " iterations" + how +
                                     ", " + std::to_string(mMesh->n_vertices()) + " vertices");
    }
    else
        mSummary.end(code == Cancelled ? T::Aborted : T::Failed, resultText(code));
}

void PhotoconsistencyRefiner::prepareNeighbors()
{
    VeskCore::logLine("Preparing neighbors...");
    if (mProgress) {
        mProgress->updateGlobal("Computing photoconsistency...");
        mProgress->resetTicks(1, "Preparing neighbors...");
        mProgress->update("Preparing neighbors...");
    }
    mClustering.computeNeighbors(mOptions.numberOfNeighbors, mOptions.covisibilityNeighbors);
}

// Stores just the cameras that occur in a positive entry of the pair matrix, so computeNeighbors
// has to have run. The set makes a camera with several neighbours load once.
void PhotoconsistencyRefiner::prepareImages()
{
    VeskCore::logLine("Preparing images...");
    std::set<int> cameras;
    const Eigen::MatrixXi& pairs = mClustering.getPairMatrix();
    for (Eigen::Index i = 0; i < pairs.rows(); ++i)
        for (Eigen::Index j = 0; j < pairs.cols(); ++j)
            if (pairs(i, j) > 0) {
                cameras.insert(static_cast<int>(i));
                cameras.insert(static_cast<int>(j));
            }
    if (mProgress) {
        mProgress->updateGlobal("Computing photoconsistency...");
        mProgress->resetTicks(static_cast<unsigned int>(cameras.size()), "Preparing images...");
    }
    for (int c : cameras) {
        VeskCore::logLine("Preparing image: '", mMesh->getCameraName(c), "'");
        progressUpdate("Preparing images...");
        // Asked before every image, so a cancelled run waits for one image at most and not for the
        // whole set.
        checkCancelled();
        // Whatever makes the store fail is reported as missing disk space, the text that
        // resultCodeFromText knows for it.
        if (!mMesh->ensureImage(c, false))
            throw std::runtime_error("not enough disk space");
        mMesh->prepareCamera(c, false);
    }
}

void PhotoconsistencyRefiner::prepareClusters()
{
    VeskCore::logLine("Preparing clusters...");
    if (mProgress) {
        mProgress->updateGlobal("Computing photoconsistency...");
        mProgress->resetTicks(1, "Preparing clusters...");
        mProgress->update("Preparing clusters...");
    }
    // Uses the cluster size left by prepareMemory(true), so the storage and the clusters computed
    // below agree on how many images are held together.
    mMesh->configureStorage(mOptions.maxClusterSize, 2);
    mMesh->refreshGeometry();
    mClustering.computeClusters(mOptions.maxClusterSize, 10000);
    // These two counts serve the log line alone. A camera shared by several clusters counts once
    // here, whereas iterate counts it in each cluster, because the cache is updated for each of
    // them.
    std::set<int> cameras;
    std::int64_t pairCount = 0;
    for (const auto& cluster : mClustering.getClusters()) {
        const std::set<int> c = clusterCameras(cluster);
        cameras.insert(c.begin(), c.end());
        pairCount += static_cast<std::int64_t>(cluster.size()) * (mOptions.symmetricPairs ? 2 : 1);
    }
    VeskCore::logLine("Clusterization: ", static_cast<std::int64_t>(cameras.size()), " cameras, ", pairCount,
                      " pairs, ", static_cast<std::int64_t>(mClustering.getClusters().size()), " clusters.");
    if (mClustering.getClusters().empty())
        throw std::runtime_error("not enough clusters");
}

// After k passes the step is kStepDecay to the power k of its first value, so k is log(share) /
// log(kStepDecay), rounded up. Were the decay 0.9, a share of 0.5 would take 6.58 and thus 7
// passes. The result is at least window + 2, the number of energies that energyDecrease needs. A
// share outside 0 to 1, or NaN, gives that least number, and the decay has to lie between 0 and 1.
int PhotoconsistencyRefiner::passesUntilStepBelow(double share, int window)
{
    const int least = std::max(1, window) + 2;
    if (!(share > 0.0) || !(share < 1.0))
        return least;
    return std::max(least, static_cast<int>(std::ceil(std::log(share) / std::log(kStepDecay))));
}

// Compares the last two energies with the two that lie window passes earlier and gives the fall as
// a share. For window 4 and energies 10, 9, 8, 8, 7, 6 the sums are 13 and 19, so the decrease is
// 6 / 19, about 0.32; a rise comes out negative. With too few energies it returns false and leaves
// decrease untouched.
bool PhotoconsistencyRefiner::energyDecrease(const std::vector<double>& energies, int window, double& decrease)
{
    // Two passes together see every pair in both directions, also when
    // the passes alternate them.
    const int n = static_cast<int>(energies.size());
    if (window < 1 || n < window + 2)
        return false;
    const double now = energies[n - 1] + energies[n - 2];
    const double before = energies[n - 1 - window] + energies[n - 2 - window];
    // An earlier energy of zero leaves nothing to divide by and counts as no decrease.
    decrease = before > 0.0 ? (before - now) / before : 0.0;
    return true;
}

namespace {

// The host passes read the mesh's tables in an order whose neighbouring
// faces are near in memory; the mesh's own order comes back on every way out.
class TableOrder {
public:
    explicit TableOrder(PhotometricMesh& mesh) : mMesh(mesh)
    {
        // Looks at the list left by prepareMemory, so a run whose devices were all disabled gets
        // the new order as well.
        if (mMesh.getCudaDevices().empty())
            mMesh.orderTablesBreadthFirst();
    }
    ~TableOrder() { mMesh.setTableOrder({}, {}); }
    // A copy would put the mesh's own order back when it ended, while the passes were still
    // reading the tables.
    TableOrder(const TableOrder&) = delete;
    TableOrder& operator=(const TableOrder&) = delete;

private:
    PhotometricMesh& mMesh;
};

} // namespace

void PhotoconsistencyRefiner::runPasses()
{
    const TableOrder tableOrder(*mMesh);
    // The default gradientStep of 0.1 gives a first step of 1.0.
    double step = 10.0 * static_cast<double>(mOptions.gradientStep);
    const bool scored = mOptions.computeScore || mOptions.convergenceThreshold > 0.0f;
    const int window = std::max(1, mOptions.convergenceWindow);
    bool falling = false;
    // The energies of the states the run kept, and the last three of those
    // states (the vertices before each pass's move).
    std::vector<double> kept;
    std::deque<std::vector<OpenMesh::Vec3f>> states;
    while (mIteration < mIterationCount) {
        // The state is saved before the pass moves the mesh, and the pass measures its energy
        // before that move too, so each saved state belongs to the energy added for the same pass.
        // Only three are held, as the comparison reaches two passes back.
        if (scored && mOptions.undoRises) {
            states.emplace_back();
            states.back().reserve(mMesh->n_vertices());
            for (auto v : mMesh->vertices())
                states.back().push_back(mMesh->point(v));
            if (states.size() > 3)
                states.pop_front();
        }
        mPreviousScore = mCurrentScore;
        // An empty device list selects the host path. The list is the only switch, so disabling
        // the devices is enough to move the computation.
        mCurrentScore = mMesh->getCudaDevices().empty() ? runIteration(step) : runDeviceIteration(step);
        // Without symmetric pairs one pass sees only one direction of each pair, so the mean of
        // two passes is logged, from the second pass on. The line comes before the counter moves
        // and thus carries this pass's number.
        if (mOptions.computeScore && mIteration > 0)
            logStatus("Score:", true, false, false, -1, -1, (mPreviousScore + mCurrentScore) / 2);
        ++mIteration;
        // Every pass shortens the step, also one that is undone below; kOvershootStep then comes
        // on top of this decay.
        step *= kStepDecay;
        if (!scored)
            continue;
        mEnergies.push_back(mPassEnergy);
        kept.push_back(mPassEnergy);
        // The passes alternate the pairs' directions: a pass compares with
        // the one two before it. Where the two moves since raised the
        // energy they overshot: the mesh goes back to that state and the
        // steps from it are half as long, without the carried move.
        const std::size_t n = kept.size();
        // With kept energies 100, 98, 103 the last exceeds the one two before it, 100, so the mesh
        // returns to the oldest saved state, the one measured as 100. Three states are required,
        // so after an undo at least two more passes go by before the next.
        if (mOptions.undoRises && n >= 3 && states.size() == 3 && kept[n - 1] > kept[n - 3]) {
            const std::vector<OpenMesh::Vec3f>& back = states.front();
            // The saved points were pushed in the order of vertices(), which is index order, so
            // idx() finds them again. This holds only while no vertex is added or removed during
            // the passes.
            for (auto v : mMesh->vertices())
                mMesh->point(v) = back[static_cast<std::size_t>(v.idx())];
            mMesh->updateGeometry();
            // Drops the energies of the two states given up, so the list ends with that of the
            // restored state and the alternation of directions goes on unbroken. mEnergies keeps
            // the undone passes as well.
            kept.resize(n - 2);
            states.resize(1);
            step *= kOvershootStep;
            mVelocity.clear();
            VeskCore::logLine("The photometric energy rose over the last two moves: the mesh goes back and the "
                              "step shortens to ",
                              step, ".");
            continue;
        }
        double decrease = 0.0;
        if (mOptions.convergenceThreshold > 0.0f && energyDecrease(kept, window, decrease)) {
            // The first, longest steps may raise the energy before it falls:
            // the run stops once it has been falling and falls no more.
            if (decrease >= static_cast<double>(mOptions.convergenceThreshold)) {
                falling = true;
            } else if (falling) {
                mConverged = true;
                VeskCore::logLine("The photometric energy fell by ", 100.0 * decrease, " % over the last ", window,
                                  " iterations: the refinement ends after ", mIteration, " iterations.");
                break;
            }
        }
    }
}

// ---- memory reservation ----

std::string PhotoconsistencyRefiner::describeCurrentDevice() const
{
    const int d = MobCuda::currentDevice();
    return MobCuda::deviceName(d) + " [ID " + std::to_string(d) + "]";
}

// The host is tested first because its failure throws and ends the run, while a device that fails
// is only taken off the list. Devices are tried one at a time, each made current before its
// reservation. A second call tries only those that survived the first, and an empty list
// afterwards means the host computes.
void PhotoconsistencyRefiner::prepareMemory(bool withSlots)
{
    reserveHostMemory(withSlots);
    const std::vector<int> devices = mMesh->getCudaDevices();
    if (devices.empty())
        return;
    std::vector<int> kept, disabled;
    for (int d : devices) {
        // An ID that cannot be selected is left out of both lists: nothing was reserved on it, so
        // there is nothing to release.
        if (!MobCuda::setDevice(d)) {
            VeskCore::logLine("Invalid CUDA device: ", d);
            continue;
        }
        try {
            reserveDeviceMemory(withSlots);
            kept.push_back(d);
        } catch (const std::exception& e) {
            VeskCore::logLine("Disable CUDA device: ", describeCurrentDevice(), " (", e.what(), ")");
            disabled.push_back(d);
        }
    }
    if (kept.empty())
        VeskCore::logLine("All CUDA devices are disabled. Computation will run on CPU.");
    mMesh->setCudaDeviceList(kept);
    if (!disabled.empty()) {
        MobImagePool::initialize();
        for (int d : disabled)
            MobImagePool::release(d);
    }
}

// Allocates everything once, only to learn whether it fits, and gives it back before returning.
// With slots it also finds how many images can be held beside the tables and lowers maxClusterSize
// to suit.
void PhotoconsistencyRefiner::reserveHostMemory(bool withSlots)
{
    mMesh->configureStorage(0, 0);
    const Sizes s = reservationSizes(*mMesh);
    const int n = static_cast<int>(mMesh->getCameraCount());
    // Failure is noted in a flag instead of being thrown at once, so the storage below is released
    // on the failing path too.
    bool failed = false;
    try {
        MobImageStorage::initialize();
        MobImagePool::initialize();
        for (int i = 0; i < n; ++i)
            MobImageStorage::store(hostRequest<double>(4, 12, 1, 1, false, true, "camera " + std::to_string(i + 1)));
        for (const Reservation& r : kTable)
            makeRequest<false>(r, s);
    } catch (const std::exception&) {
        failed = true;
    }
    if (withSlots && !failed) {
        // One image more than the cluster size is tried, so one slot stays spare. For a size of 5
        // that means 6 images: if only 4 fit, the size becomes 3, and if only 2 fit it would be 1,
        // which holds no pair and fails the reservation.
        const int entry = mOptions.maxClusterSize;
        int completed = 0;
        try {
            for (int k = 0; k <= entry; ++k) {
                MobImageStorage::store(hostRequest<float>(s.W, s.H, 1, 1, true, false, "image " + std::to_string(k + 1)));
                mOptions.maxClusterSize = k;
                ++completed;
            }
            mOptions.maxClusterSize = entry;
        } catch (const std::exception&) {
            mOptions.maxClusterSize = completed - 1;
            failed = mOptions.maxClusterSize < 2;
        }
    }
    MobImageStorage::initialize();
    if (withSlots)
        VeskCore::logLine("Host memory reserved: ", MobImageStorage::size() / 1024 / 1024, " MB");
    MobImageStorage::release(-2);
    if (failed)
        throw std::runtime_error("not enough host memory");
}

// Works on the current device, so the caller has to select it first. Rows marked hostOnly are left
// out, and unlike the host trial it never changes the cluster size; the argument only governs the
// log line. The exception makes prepareMemory drop this device.
void PhotoconsistencyRefiner::reserveDeviceMemory(bool withLog)
{
    mMesh->configureStorage(0, 0);
    const Sizes s = reservationSizes(*mMesh);
    const int n = static_cast<int>(mMesh->getCameraCount());
    bool failed = false;
    try {
        MobImageStorage::initialize();
        MobImagePool::initialize();
        for (int i = 0; i < n; ++i)
            MobImageStorage::store(deviceRequest<double>(4, 12, 1, 1, false, true, "camera " + std::to_string(i + 1)));
        for (const Reservation& r : kTable)
            if (!r.hostOnly)
                makeRequest<true>(r, s);
    } catch (const std::exception&) {
        failed = true;
    }
    MobImageStorage::initialize();
    if (withLog)
        VeskCore::logLine("Device memory reserved: ", MobImageStorage::size() / 1024 / 1024, " MB ", "(",
                          describeCurrentDevice(), ")");
    MobImageStorage::release(-2);
    if (failed)
        throw std::runtime_error("not enough device memory");
}

// ---- status line, step mesh, cluster cache ----

void PhotoconsistencyRefiner::logStatus(const std::string& text, bool showIteration, bool showPair,
                                        bool showCluster, int from, int to, double value, bool enabled) const
{
    if (!enabled)
        return;
    // The counters start at 0 and are printed from 1: iteration 0 of 45 shows as [1/45].
    std::ostringstream s;
    if (showIteration)
        s << "[" << mIteration + 1 << "/" << mIterationCount << "] ";
    if (showPair)
        s << "[" << mPairIndex + 1 << "/" << mPairCount << "] ";
    if (showCluster)
        s << "[" << mClusterIndex + 1 << "/" << mClusterCount << "] ";
    s << text;
    // A negative camera number leaves the pair out, and the largest double stands for "no value",
    // so 0 can still be printed as a real one.
    if (from >= 0 && to >= 0)
        s << " " << from << " -> " << to;
    if (value != std::numeric_limits<double>::max())
        s << " " << std::fixed << std::setprecision(6) << value;
    VeskCore::logLine(s.str());
}

// Called after applyGradient, so the points are those after the move while the colours tell of the
// gradient that caused it: grey where the vertex's summed weight is above 0, blue where no pair
// contributed. An accumulator without rows leaves all vertices blue.
void PhotoconsistencyRefiner::writeStepMesh(MobImage<double> photometricGradient)
{
    if (!mOptions.stepMeshOutput || mOptions.debugFolder.empty())
        return;
    MarkerMesh marker;
    unsigned int k = 0;
    for (auto v : mMesh->vertices()) {
        if (mMesh->status(v).deleted())
            continue;
        const auto& p = mMesh->point(v);
        const bool seen = k < photometricGradient.mHeight && photometricGradient.mWidth >= 4 &&
                          photometricGradient.mData[static_cast<std::size_t>(k) * photometricGradient.mWidth + 3] > 0;
        marker.addVertex(seen ? PhotometricPly::Vertex(p[0], p[1], p[2], 200, 200, 200, 255)
                              : PhotometricPly::Vertex(p[0], p[1], p[2], 0, 100, 200, 255));
        ++k;
    }
    for (auto f : mMesh->faces()) {
        if (mMesh->status(f).deleted())
            continue;
        auto he = mMesh->halfedge_handle(f);
        const int a = mMesh->to_vertex_handle(he).idx();
        he = mMesh->next_halfedge_handle(he);
        const int b = mMesh->to_vertex_handle(he).idx();
        he = mMesh->next_halfedge_handle(he);
        const int c = mMesh->to_vertex_handle(he).idx();
        marker.addFace(PhotometricPly::Face(a, b, c));
    }
    // The folder is joined to the name as it stands and therefore has to end in a separator; the
    // first pass writes mesh_step_0001.ply.
    std::ostringstream name;
    name << mOptions.debugFolder << "mesh_step_" << std::setw(4) << std::setfill('0') << mIteration + 1 << ".ply";
    marker.savePly(name.str());
}

void PhotoconsistencyRefiner::updateClusterCache(const CameraClustering::Cluster& cluster)
{
    const std::set<int> cameras = clusterCameras(cluster);
    // Both calls are made for their effect on the mesh's storage, as the results are dropped. They
    // go through the whole cluster before the first image is ensured below.
    for (int c : cameras) {
        mMesh->getHostImage<float>("image", c, 0);
        mMesh->getDeviceImage<float>("image", c, 0);
    }
    for (int c : cameras) {
        // The exact counterpart of the tick count in iterate: a single cluster is counted and
        // reported only in the first pass. Changing one side alone makes the progress run short or
        // over.
        if (mClustering.getClusters().size() >= 2 || mIteration == 0)
            progressUpdate("Updating cache...");
        checkCancelled();
        mMesh->ensureImage(c, false);
    }
}

// ---- passes ----

double PhotoconsistencyRefiner::runIteration(double step) { return iterate<MobImage<double>>(step); }
double PhotoconsistencyRefiner::runDeviceIteration(double step) { return iterate<MobDeviceImage<double>>(step); }

// Does one pass. The smoothing and the photometric gradients are both taken from the mesh as it
// stands at the start; applyGradient near the end is what moves it. The returned score therefore
// describes the surface before this pass's move.
template <class Accumulator>
double PhotoconsistencyRefiner::iterate(double step)
{
    MobImagePool::initialize();
    const unsigned int N = static_cast<unsigned int>(mMesh->n_vertices());
    const auto& clusters = mClustering.getClusters();
    mPairIndex = 0;
    mClusterIndex = 0;
    mClusterCount = static_cast<int>(clusters.size());
    std::int64_t T = 0, cameraTicks = 0;
    for (const auto& c : clusters) {
        T += static_cast<std::int64_t>(c.size()) * (mOptions.symmetricPairs ? 2 : 1);
        cameraTicks += static_cast<std::int64_t>(clusterCameras(c).size());
    }
    mPairCount = static_cast<int>(T);
    if (clusters.size() <= 1 && mIteration > 0)
        cameraTicks = 0;
    if (mProgress) {
        mProgress->updateGlobal("Computing photoconsistency...");
        // One tick per directed pair, one per camera whose cache is updated, and three for the
        // smooth gradient, the final gradient and the finishing of the mesh. Ten pairs in both
        // directions over 6 cameras give 20 + 3 + 6 = 29.
        mProgress->resetTicks(static_cast<unsigned int>(T + 3 + cameraTicks), "Computing gradient...");
    }
    MobImage<double> S1 = MobImagePool::acquireHostImage(MobImageRequest<double>(3, N, 1, 1, -1.0, false, false), "");
    MobImage<double> S2 = MobImagePool::acquireHostImage(MobImageRequest<double>(3, N, 1, 1, -1.0, false, false), "");
    // The zeros remain if the umbrella operator's properties cannot be found, and smoothing then
    // adds nothing to the move.
    if (N > 0) {
        std::fill(S1.mData, S1.mData + 3 * static_cast<std::size_t>(N), 0.0);
        std::fill(S2.mData, S2.mData + 3 * static_cast<std::size_t>(N), 0.0);
    }
    logStatus("Computing smooth gradient...", true, false, false);
    progressUpdate("Computing smooth gradient...");
    UmbrellaOperator umbrella(*mMesh);
    umbrella.compute("prop_gradient_1", "prop_gradient_2");
    // The smoothness energy goes only into the returned score, so it is asked for only when that
    // score is wanted.
    const double Es = mOptions.computeScore ? static_cast<double>(umbrella.getTotalLength()) : 0.0;
    OpenMesh::VPropHandleT<OpenMesh::Vec3f> g1, g2;
    if (N > 0 && mMesh->get_property_handle(g1, "prop_gradient_1") && mMesh->get_property_handle(g2, "prop_gradient_2"))
        for (auto v : mMesh->vertices()) {
            const auto& a = mMesh->property(g1, v);
            const auto& b = mMesh->property(g2, v);
            for (int k = 0; k < 3; ++k) {
                S1.mData[3 * static_cast<std::size_t>(v.idx()) + k] = a[k];
                S2.mData[3 * static_cast<std::size_t>(v.idx()) + k] = b[k];
            }
        }
    Accumulator P = acquireAccumulator<Accumulator>(N);
    const double Sp = pairPass(P);
    // The photometric part alone: the stop rule and the undo do not see the smoothness energy.
    mPassEnergy = Sp;
    logStatus("Energy:", true, false, false, -1, -1, Sp, mOptions.computeScore || mOptions.convergenceThreshold > 0.0f);
    const MobImage<double> R = hostCopy(P);
    MobImage<double> F = MobImagePool::acquireHostImage(MobImageRequest<double>(3, N, 1, 1, -1.0, false, false), "");
    if (N > 0)
        std::fill(F.mData, F.mData + 3 * static_cast<std::size_t>(N), 0.0);
    logStatus("Computing final gradient...", true, false, false);
    progressUpdate("Computing final gradient...");
    // Both weights are held to 0 to 1, so the two smoothing terms below share w between them and
    // neither changes its sign. The defaults, 0.9 and 0.2, give 0.18 times the second gradient
    // minus 0.02 times the first.
    const double r = std::min(1.0, std::max(0.0, static_cast<double>(mOptions.ratioElasticity)));
    const double w = std::min(1.0, std::max(0.0, static_cast<double>(mOptions.weightRegularity)));
    for (unsigned int v = 0; v < N; ++v) {
        double* f = F.mData + 3 * static_cast<std::size_t>(v);
        if (r != 0.0)
            for (int k = 0; k < 3; ++k)
                f[k] = w * r * S2.mData[3 * static_cast<std::size_t>(v) + k] -
                       w * (1.0 - r) * S1.mData[3 * static_cast<std::size_t>(v) + k];
        const double* p = R.empty() ? nullptr : R.mData + 4 * static_cast<std::size_t>(v);
        // The accumulator holds weighted sums, so the division gives the mean over the pairs: (6,
        // 0, 3) with weight 3 adds (2, 0, 1). A vertex without weight moves by smoothing alone,
        // and the test keeps it from a division by zero.
        if (p && p[3] > 0)
            for (int k = 0; k < 3; ++k)
                f[k] += p[k] / p[3];
    }
    // With momentum a pass moves by its gradient plus that share of the
    // last pass's move, which carries the surface on where the gradients
    // keep their direction (the first pass of a run has no last move).
    const double beta = std::min(0.95, std::max(0.0, static_cast<double>(mOptions.momentum)));
    if (beta > 0.0) {
        const std::size_t n = 3 * static_cast<std::size_t>(N);
        // The size differs in the first pass and after runPasses cleared the vector on an undo;
        // both start from rest. The velocity is stored before the step is applied, so the carried
        // share is scaled by the current, shorter step.
        if (mVelocity.size() != n)
            mVelocity.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            mVelocity[i] = F.mData[i] + beta * mVelocity[i];
            F.mData[i] = mVelocity[i];
        }
    }
    logStatus("Finalizing mesh...", true, false, false);
    progressUpdate("Finalizing mesh...");
    mMesh->applyGradient(F, step);
    writeStepMesh(R);
    // Dividing by the vertex count makes meshes of different density comparable, and an empty mesh
    // scores 0.
    return N > 0 ? 1000.0 * (mPhotometricScoreWeight * Sp + mSmoothScoreWeight * Es) / N : 0.0;
}

double PhotoconsistencyRefiner::computePhotometricGradient(MobImage<double> accumulator)
{
    return pairPass(accumulator);
}
double PhotoconsistencyRefiner::computePhotometricGradient(MobDeviceImage<double> accumulator)
{
    return pairPass(accumulator);
}

// Clears the accumulator, adds the gradients of all clusters' pairs and returns the sum of their
// scores. The accumulator comes by value, yet iterate reads the result from its own object, so
// copies of both image types have to refer to the same memory.
template <class Accumulator>
double PhotoconsistencyRefiner::pairPass(Accumulator P)
{
    if (!P.empty())
        clearAccumulator(P);
    double sum = 0.0;
    const bool gpu = !mMesh->getCudaDevices().empty();
    for (const auto& cluster : mClustering.getClusters()) {
        logStatus("Updating cache...", true, false, mOptions.verboseLevel == 0);
        updateClusterCache(cluster);
        logStatus(gpu ? "Computing photometric gradient (GPU)..." : "Computing photometric gradient (CPU)...", true,
                  false, mOptions.verboseLevel == 0);
        std::vector<std::pair<int, int>> ordered;
        for (const auto& p : cluster) {
            // A pair has to be stored in ascending order, as the directions are made below.
            // clusterCameras leaves out the same pairs, so their images may not have been brought
            // into the cache.
            if (!(p.first < p.second)) {
                VeskCore::logLine("Invalid camera pairs!");
                continue;
            }
            // The first camera of an ordered pair is the reference. The pair (2,5) gives 2 -> 5
            // and 5 -> 2 with symmetric pairs; otherwise 2 -> 5 in passes 0, 2, 4 and 5 -> 2 in
            // the passes between, which halves the work of a pass.
            if (mOptions.symmetricPairs || mIteration % 2 == 0)
                ordered.emplace_back(p.first, p.second);
            if (mOptions.symmetricPairs || mIteration % 2 == 1)
                ordered.emplace_back(p.second, p.first);
        }
        // The host runs the pairs of a cluster side by side, while a device takes them one after
        // another. Clusters follow each other in both cases, so the cache has to hold just one
        // cluster at a time.
        if constexpr (std::is_same<Accumulator, MobImage<double>>::value)
            sum += hostPairs(P, ordered);
        else
            for (const auto& q : ordered)
                sum += pair(P, q.first, q.second);
        ++mClusterIndex;
    }
    return sum;
}

// Pairs may use up to half of the free memory, and at least one always runs. At 2000 x 1500 pixels
// the images take 576 MB; a million vertices and two million faces add 64 MB each, 704 MB in all.
// With 16 GB free that allows 11 pairs, which 8 threads cut to 8.
int PhotoconsistencyRefiner::pairsSideBySide() const
{
    if (mOptions.pairDebugOutput && !mOptions.debugFolder.empty())
        return 1; // the pairs' diagnostics share the cameras' file names
    const Sizes s = reservationSizes(*mMesh);
    const std::uint64_t perPair = std::uint64_t(s.W) * s.H * sizeof(float) * kPairImageLayers +
                                  std::uint64_t(s.V) * kPairVertexBytes + std::uint64_t(s.F) * kPairFaceBytes;
    const std::uint64_t byMemory = perPair > 0 ? Platform::availablePhysicalMemory() / 2 / perPair : 1;
    const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, omp_get_max_threads()));
    return static_cast<int>(std::max<std::uint64_t>(1, std::min(threads, byMemory)));
}

// The two vectors run in parallel, one flag per camera. A view takes 8 bytes per pixel and a
// reference 24 more, so at 3 million pixels they need 24 MB and 96 MB. The limit is a quarter of
// the free memory, as the pairs themselves may claim half.
bool PhotoconsistencyRefiner::passViewsFit(const std::vector<int>& cameras, const std::vector<bool>& references) const
{
    // Each view's depth and triangle maps; a reference's normal and
    // barycentric maps besides.
    const Sizes s = reservationSizes(*mMesh);
    const std::uint64_t pixels = std::uint64_t(s.W) * s.H;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        bytes += pixels * ((sizeof(float) + sizeof(int)) + (references[i] ? 6 * sizeof(float) : 0));
    return bytes <= Platform::availablePhysicalMemory() / 4;
}

// Fills in the gradients and statistics that the listed cameras still lack and returns whether
// they can be used. The estimate covers four float layers for every camera of the mesh, not just
// this cluster's, so that the terms can stay for the whole run. On false the pair steps get no
// ready terms.
bool PhotoconsistencyRefiner::prepareImageTerms(const std::vector<int>& cameras, int width)
{
    const Sizes s = reservationSizes(*mMesh);
    const std::uint64_t count = mMesh->getCameraCount();
    const std::uint64_t bytes = std::uint64_t(s.W) * s.H * sizeof(float) * 4 * count;
    // Terms already held have lowered the free memory, so their full size is added back; without
    // that a run could drop them merely because it had stored them.
    if (bytes > Platform::availablePhysicalMemory() / 4 + (mImageTerms.empty() ? 0 : bytes)) {
        mImageTerms.clear();
        return false;
    }
    mImageTerms.resize(static_cast<std::size_t>(count));
    std::vector<int> missing;
    for (int c : cameras)
        if (mImageTerms[static_cast<std::size_t>(c)].statistics.empty())
            missing.push_back(c);
    const PhotometricPairStep::Options o = stepOptions(mOptions);
    std::vector<std::exception_ptr> errors(missing.size());
    const int n = static_cast<int>(missing.size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(width)
    // An exception must not leave an OpenMP region, so each one is kept in its own slot and the
    // first is thrown again after the loop. The threads need no lock, since missing names each
    // camera once and each writes only that camera's entry.
    for (int i = 0; i < n; ++i) {
        try {
            const MobImage<float> image = mMesh->getStoredImage<MobImage<float>>("image", missing[i], 0);
            mImageTerms[static_cast<std::size_t>(missing[i])] = PhotometricPairStep::imageTerms(image, o);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    return true;
}

// Computes a cluster's pairs on several threads and returns the sum of their scores. Shared data
// is prepared first on the calling thread; then the threads take views and pairs from one counter;
// last, the calling thread adds up the results.
double PhotoconsistencyRefiner::hostPairs(MobImage<double> P, const std::vector<std::pair<int, int>>& pairs)
{
    const int width = static_cast<int>(std::min<std::size_t>(pairsSideBySide(), pairs.size()));
    double sum = 0.0;
    // A width of 0 comes from an empty list of pairs. An empty accumulator has no rows to add
    // records to, so the pairs then go one at a time through pair().
    if (width < 1 || P.empty()) {
        for (const auto& q : pairs)
            sum += pair(P, q.first, q.second);
        return sum;
    }
    std::vector<int> cameras;
    for (const auto& q : pairs)
        cameras.insert(cameras.end(), {q.first, q.second});
    // The list has to stay sorted and without repeats: slotOf finds a camera's place by binary
    // search, and that place indexes views, references and made alike.
    std::sort(cameras.begin(), cameras.end());
    cameras.erase(std::unique(cameras.begin(), cameras.end()), cameras.end());
    // The steps only read the mesh's tables and the cameras once they are
    // stored; each pair adds into its own accumulator, and the accumulators
    // are added in pair order, so the sums are those of one thread.
    mMesh->prepareVertices(false);
    mMesh->prepareTriangles(false);
    mMesh->prepareNormals(false);
    for (int c : cameras)
        mMesh->prepareCamera(c, false);
    // The photographs do not change: their gradients and local statistics
    // serve every pair and pass of the run.
    for (int c : cameras)
        mMesh->prepareImage(c, false);
    const bool terms = prepareImageTerms(cameras, width);
    // The mesh does not move within a pass: each camera's z-buffer and,
    // where it is a reference, its normal and barycentric maps serve all
    // its pairs (none when they do not fit in memory: each pair renders
    // its own).
    std::vector<bool> references(cameras.size(), false);
    for (const auto& q : pairs)
        references[std::lower_bound(cameras.begin(), cameras.end(), q.first) - cameras.begin()] = true;
    const ZBufferData::Input tables = mMesh->tableZBufferInput();
    const MobImage<float> normals = mMesh->getStoredImage<MobImage<float>>("normals", 0, 0);
    // Without shared views viewCount is 0, the common counter starts directly with the pairs, and
    // nothing waits.
    const bool withViews = !tables.vertices.empty() && !tables.triangles.empty() && !normals.empty() &&
                           passViewsFit(cameras, references);
    const int viewCount = withViews ? static_cast<int>(cameras.size()) : 0;
    std::vector<PhotometricPairStep::ViewMaps> views(static_cast<std::size_t>(viewCount));
    auto slotOf = [&](int camera) {
        return static_cast<std::size_t>(std::lower_bound(cameras.begin(), cameras.end(), camera) - cameras.begin());
    };
    const PhotometricPairStep::Options o = stepOptions(mOptions);
    // One pass over the views, then the pairs, on whichever thread is free:
    // a pair starts once its two views are made, the longest pairs of the
    // last pass in the same direction first. Each pair computes the
    // gradients of the vertices it saw into its own record; the records
    // are added to the pass's accumulator in pair order, so the sums are
    // those of one thread.
    const int n = static_cast<int>(pairs.size());
    std::vector<int> order(static_cast<std::size_t>(n));
    std::vector<double> lastSeconds(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        order[static_cast<std::size_t>(i)] = i;
        const auto known = mPairSeconds.find(pairs[static_cast<std::size_t>(i)]);
        if (known != mPairSeconds.end())
            lastSeconds[static_cast<std::size_t>(i)] = known->second;
    }
    // Starting long pairs first keeps a thread from being left with one at the end. Seconds of 2,
    // 5, 0, 5 give the order 1, 3, 0, 2. Untimed pairs count as 0, and the stable sort leaves
    // equal ones in pair order, as in the first pass.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lastSeconds[std::size_t(a)] > lastSeconds[std::size_t(b)]; });
    // The views in the order the pairs need them.
    std::vector<std::size_t> viewOrder;
    // Each view is queued once. The cameras were gathered from these same pairs, so viewOrder ends
    // with exactly viewCount entries, which the item numbers below rely on.
    std::vector<bool> queued(static_cast<std::size_t>(viewCount), false);
    for (int i : order)
        for (const int c : {pairs[static_cast<std::size_t>(i)].first, pairs[static_cast<std::size_t>(i)].second})
            if (withViews && !queued[slotOf(c)]) {
                queued[slotOf(c)] = true;
                viewOrder.push_back(slotOf(c));
            }
    // Before C++20 a default-made atomic holds no defined value, so the loop has to store false
    // before any thread reads it. The extra element keeps the array from being empty when there
    // are no views.
    std::unique_ptr<std::atomic<bool>[]> made(new std::atomic<bool>[static_cast<std::size_t>(viewCount) + 1]);
    for (int v = 0; v < viewCount; ++v)
        made[static_cast<std::size_t>(v)] = false;
    // Results are filed by the pair's place in pairs, not by when it was computed, which is what
    // allows the final sum in pair order.
    std::vector<PhotometricPairStep::VertexGradients> gradients(static_cast<std::size_t>(n));
    std::vector<double> scores(static_cast<std::size_t>(n), 0.0), seconds(static_cast<std::size_t>(n), 0.0);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n + viewCount));
    std::atomic<bool> failed{false};
    std::atomic<int> next{0}, done{0};
    const int first = mPairIndex;
#pragma omp parallel num_threads(width)
    // The counter hands out every item once: with 3 views and 4 pairs, items 0 to 2 are views and
    // 3 to 6 pairs. All views are handed out before the first pair, so a thread that waits for a
    // view waits for one already in another thread's hands, and the threads cannot block each
    // other.
    for (;;) {
        const int item = next++;
        if (item >= viewCount + n)
            break;
        if (item < viewCount) {
            const std::size_t v = viewOrder[static_cast<std::size_t>(item)];
            try {
                ZBufferData::Input in = tables;
                in.camera = mMesh->getStoredImage<MobImage<double>>("camera", cameras[v], 0);
                views[v] = PhotometricPairStep::viewMaps(ZBufferData::computeZBuffer(in), in.triangles, in.vertices,
                                                         normals, in.camera, references[v]);
            } catch (...) {
                // The first n places belong to the pairs and the views follow, so the two kinds
                // never share a slot.
                errors[static_cast<std::size_t>(n) + v] = std::current_exception();
                failed = true;
            }
            // Set after a failure as well, or the threads waiting for this view would spin for
            // ever. The release store pairs with the acquire load below, so a thread that sees
            // true also sees the finished maps and the failed flag.
            made[v].store(true, std::memory_order_release);
            continue;
        }
        const int i = order[static_cast<std::size_t>(item - viewCount)];
        const std::size_t k = static_cast<std::size_t>(i);
        if (withViews)
            for (const std::size_t v : {slotOf(pairs[k].first), slotOf(pairs[k].second)})
                while (!made[v].load(std::memory_order_acquire))
                    std::this_thread::yield();
        // Tested after the wait, so a pair whose view failed never uses it. The remaining items
        // are still drawn from the counter but skipped, and the region ends quickly.
        if (failed.load())
            continue;
        try {
            const auto start = std::chrono::steady_clock::now();
            // A cancel is thrown on this worker, caught below and thrown again on the calling
            // thread with its text unchanged, so run still recognises it.
            checkCancelled();
            // Each pair gets its own step object, so the threads share only data that they read.
            PhotometricPairStep step(mMesh);
            step.setVerboseLevel(mOptions.verboseLevel - 1);
            if (withViews)
                step.useViews(views[slotOf(pairs[k].first)], views[slotOf(pairs[k].second)]);
            if (terms)
                step.useImageTerms(mImageTerms[static_cast<std::size_t>(pairs[k].first)],
                                   mImageTerms[static_cast<std::size_t>(pairs[k].second)]);
            step.compute(pairs[k].first, pairs[k].second, o, gradients[k]);
            // The record's vertices are table positions: the mesh's.
            const std::vector<std::uint32_t>& order = mMesh->tableVertexOrder();
            if (!order.empty())
                for (std::uint32_t& v : gradients[k].vertices)
                    v = order[v];
            scores[k] = step.getScore();
            seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } catch (...) {
            errors[k] = std::current_exception();
            failed = true;
        }
        const int finished = ++done;
        // The progress is the calling thread's.
        if (omp_get_thread_num() == 0) {
            mPairIndex = first + finished - 1;
            pairProgress();
        }
    }
    // Goes back to the cluster's start, since the loop below counts the pairs again for their log
    // lines.
    mPairIndex = first;
    // Thrown before anything is added, so a failed cluster leaves no partial sums in the
    // accumulator. Errors of pairs come before those of views.
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    for (int i = 0; i < n; ++i) {
        logStatus("Pair:", true, true, false, pairs[i].first, pairs[i].second, std::numeric_limits<double>::max(),
                  mOptions.verboseLevel > 0);
        gradients[static_cast<std::size_t>(i)].addTo(P);
        sum += scores[static_cast<std::size_t>(i)];
        // The key is the directed pair, so 2 -> 5 and 5 -> 2 keep separate times for ordering
        // later passes.
        mPairSeconds[pairs[static_cast<std::size_t>(i)]] = seconds[static_cast<std::size_t>(i)];
        ++mPairIndex;
    }
    return sum;
}

// Adds a single pair to the accumulator without clearing it first, unlike
// computePhotometricGradient, so the caller has to zero it before the first pair.
double PhotoconsistencyRefiner::processPair(MobImage<double> accumulator, int reference, int neighbour)
{
    return pair(accumulator, reference, neighbour);
}
double PhotoconsistencyRefiner::processPair(MobDeviceImage<double> accumulator, int reference, int neighbour)
{
    return pair(accumulator, reference, neighbour);
}

// Runs one pair on the calling thread, adding straight into the accumulator. The index moves on
// only after the pair succeeded, so the status line and the progress text before it name the pair
// now in work.
template <class Accumulator>
double PhotoconsistencyRefiner::pair(Accumulator P, int a, int b)
{
    logStatus("Pair:", true, true, false, a, b, std::numeric_limits<double>::max(), mOptions.verboseLevel > 0);
    pairProgress();
    checkCancelled();
    PhotometricPairStep step(mMesh);
    step.setVerboseLevel(mOptions.verboseLevel - 1);
    step.compute(a, b, stepOptions(mOptions), P);
    ++mPairIndex;
    return step.getScore();
}

void PhotoconsistencyRefiner::pairProgress() const
{
    if (!mProgress)
        return;
    const std::string text = "Computing photometric gradient... (" + std::to_string(mPairIndex + 1) + "/" +
                             std::to_string(mPairCount) + ")";
    mProgress->update(text.c_str());
}
