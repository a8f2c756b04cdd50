/*
 * Fuses the depth maps of many cameras in a voxel grid and turns well-scored cells into points
 * with their cameras. computePoints works block by block: it loads a block, marks cells around the
 * previous level's points if there are some, adds the depth samples, derives a threshold and
 * collects the points. The steps share mGrid, whose loaded block they rely on, and
 * mHasPreviousLevel, which decides whether a sample may open an unmarked cell. A cell's value
 * first accumulates scores on top of a possible seed and is later replaced by the plain sum of its
 * camera scores. A completed run releases the grid, so a volume serves one such run.
 */
#include "VeskBramor/StereoVolume.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/LU>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

namespace VeskBramor {

const VeskCore::ClassId StereoVolume::sClassId("VeskBramor.StereoVolume", &VeskCore::Object::sClassId);

namespace {

// Without a flag there is no pausing.
void waitWhilePaused(const std::atomic<bool>* pauseFlag)
{
    if (pauseFlag)
        VeskCore::Threads::waitWhile(pauseFlag, 1000);
}

// Without a flag the work counts as not aborted.
bool aborted(const std::atomic<bool>* abortFlag) { return abortFlag && abortFlag->load(); }

} // namespace

StereoVolume::StereoVolume(const Eigen::Vector3d& boxMin, const Eigen::Vector3d& boxMax, std::uint64_t resolution,
                           const CameraList& cameras, VeskCore::Settings* settings, VeskCore::ProgressBar* progress)
    : mSettings(settings), mProgress(progress)
{
    mBoxMin = boxMin.cast<float>();
    mBoxMax = boxMax.cast<float>();
    mBoxSize = mBoxMax - mBoxMin;
    const float longest = mBoxSize.maxCoeff();
    // resolution is the number of cells along the longest side, and the same scale serves all
    // three axes. A box of 4 x 2 x 1 with resolution 100 gives scale 25, cell size 0.04 and a grid
    // of 100 x 50 x 25. A box without extent gets scale 1, which avoids a division by zero.
    mScale = longest > 0.0f ? static_cast<float>(resolution) / longest : 1.0f;
    mCellSize = 1.0f / mScale;
    // Rounding up keeps a partly filled last cell. The maximum turns a negative side into 0 before
    // the unsigned conversion.
    for (int a = 0; a < 3; ++a)
        mGridSize[a] = static_cast<std::uint64_t>(std::max(0.0f, std::ceil(mScale * mBoxSize(a))));
    mGrid.reset(new OutOfCoreGridHandler(mGridSize[0], mGridSize[1], mGridSize[2], settings));
    // Cells refer to cameras by 16-bit index, whose largest value is 65535.
    VESK_ASSERT(cameras.size() <= 65536, "A volume serves at most 65536 cameras.");
    mCameraRefs = cameras;
    mCameras.reserve(cameras.size());
    // Null cameras keep their place, because a camera's position in this list is the index stored
    // in the cells.
    for (const auto& camera : cameras)
        mCameras.push_back(camera.get());
}

StereoVolume::~StereoVolume() = default;

const VeskCore::ClassId* StereoVolume::getClassId() const { return &sClassId; }

// Positions below the box wrap to huge numbers: -3.2 becomes -3 and then 18446744073709551613.
// Callers therefore have to ask isInBlock before they use the cell. NaN is sent far below the box,
// and the limit of 1e18 fits a signed 64-bit integer.
void StereoVolume::cellOf(const Eigen::Vector3f& position, std::uint64_t cell[3]) const
{
    for (int a = 0; a < 3; ++a) {
        const float g = (position(a) - mBoxMin(a)) * mScale;
        // Far outside values saturate instead of overflowing the conversion.
        const float clamped = std::max(-1e18f, std::min(1e18f, std::isnan(g) ? -1e18f : g));
        cell[a] = static_cast<std::uint64_t>(static_cast<std::int64_t>(clamped));
    }
}

std::vector<VolumePoint> StereoVolume::computePoints(const VeskCore::Settings* settings,
                                                     const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                                                     const std::string& tempPath, const std::atomic<bool>* abortFlag,
                                                     const std::atomic<bool>* pauseFlag,
                                                     const std::vector<VolumePoint>& previousPoints)
{
    std::vector<VolumePoint> result;
    mHasPreviousLevel = !previousPoints.empty();
    const std::uint64_t n = getBlockCount();
    for (std::uint64_t b = 0; b < n; ++b) {
        VeskCore::logLine("Processing block " + std::to_string(b + 1) + "/" + std::to_string(n));
        if (mProgress)
            mProgress->update("Loading block");
        mGrid->loadBlock(b, false);
        // From the second level on, a block that no earlier point touches is skipped before its
        // depth data is read.
        if (mHasPreviousLevel && !seedFromPoints(previousPoints, b))
            continue;
        if (aborted(abortFlag))
            return {};
        waitWhilePaused(pauseFlag);
        // This also fails when no camera delivered usable depth data. Points from earlier blocks
        // are then discarded, and the empty result looks the same as after an abort.
        if (!loadVolumeData(tempPath, abortFlag, pauseFlag, b)) {
            VeskCore::logLine("Error during MVS Voting. Aborting.");
            return {};
        }
        if (aborted(abortFlag))
            return {};
        waitWhilePaused(pauseFlag);
        if (mProgress)
            mProgress->update("Getting points");
        std::vector<VolumePoint> points = computeInliers(settings, sparseCloud.get(), b);
        // Moved rather than copied, since each point carries its own visibility list.
        result.insert(result.end(), std::make_move_iterator(points.begin()), std::make_move_iterator(points.end()));
        if (aborted(abortFlag))
            return {};
        waitWhilePaused(pauseFlag);
        if (mProgress)
            mProgress->update("Getting points");
    }
    if (mProgress)
        mProgress->update("Cleaning up");
    mGrid.reset();
    return result;
}

// Marks the 3 x 3 x 3 cells around each previous point, so samples may land one cell beside it.
// The block is tested per cell, not per point, because a point close to a block border also marks
// cells in the neighbouring block. The result tells whether the block got a mark.
bool StereoVolume::seedFromPoints(const std::vector<VolumePoint>& previousPoints, std::uint64_t block)
{
    bool marked = false;
    for (const VolumePoint& p : previousPoints) {
        std::uint64_t c[3];
        cellOf(Eigen::Vector3f(p.x, p.y, p.z), c);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    // Adding -1 to an unsigned coordinate wraps as intended: 5 becomes 4, while 0
                    // becomes the largest 64-bit value, which isInBlock has to refuse.
                    const std::uint64_t x = c[0] + dx, y = c[1] + dy, z = c[2] + dz;
                    if (!mGrid->isInBlock(x, y, z, block))
                        continue;
                    mGrid->getCell(x, y, z).value = kSeedValue;
                    marked = true;
                }
    }
    return marked;
}

bool StereoVolume::loadVolumeData(const std::string& tempPath, const std::atomic<bool>* abortFlag,
                                  const std::atomic<bool>* pauseFlag, std::uint64_t block)
{
    VeskCore::logLine("Loading Volume Data... ");
    bool any = false;
    for (std::size_t i = 0; i < mCameras.size(); ++i) {
        if (mProgress)
            mProgress->update("Loading data");
        DozuViD::Camera* camera = mCameras[i];
        if (!camera || !camera->isOriented())
            continue;
        // The index i goes into the file name as well as into the cells, so skipped cameras must
        // not shift the numbering.
        const std::string path = depthDataFileName(tempPath, i, *camera);
        // One usable file is enough for success; a missing or bad one is logged and passed over.
        if (addDepthData(path, static_cast<std::uint16_t>(i), block))
            any = true;
        if (aborted(abortFlag)) {
            VeskCore::logLine("Multiview stereo process aborted! ");
            return false;
        }
        waitWhilePaused(pauseFlag);
    }
    return any;
}

bool StereoVolume::addDepthData(const std::string& path, std::uint16_t cameraIndex, std::uint64_t block)
{
    DozuViD::Camera* camera = mCameras[cameraIndex];
    DepthData data;
    std::string reason;
    const DepthDataStatus status = readDepthData(path, data, &reason);
    if (status == DepthDataStatus::Missing) {
        VeskCore::logLine("Warning: " + path + " not found or corrupted.");
        return false;
    }
    // The size is compared only for a valid file, as the matrices of another one say nothing. A
    // map of the wrong size would put its samples on the wrong rays.
    if (status == DepthDataStatus::Valid &&
        !depthDataFitsImage(data.scores.rows(), data.scores.cols(), data.imageScale, camera->getWidth(),
                            camera->getHeight())) {
        VeskCore::logLine("Error reading bin file " + path + " (its size does not fit the camera's image). Skipping.");
        return false;
    }
    if (status != DepthDataStatus::Valid) {
        VeskCore::logLine("Error reading bin file " + path + " (" + reason + "). Skipping.");
        return false;
    }
    // With P = [M | p], the camera centre is -M^-1 p, and a pixel x at depth t comes from centre +
    // t M^-1 x. Projecting that point gives t x again, so the stored depth is the third
    // homogeneous coordinate and not the distance along the ray.
    const Eigen::Matrix<float, 3, 4> P = camera->getProjectionMatrix().cast<float>();
    const Eigen::Matrix3f Minv = P.leftCols<3>().inverse();
    const Eigen::Vector3f origin = -Minv * P.col(3);
    const float scale = data.imageScale;
    for (Eigen::Index j = 0; j < data.scores.cols(); ++j)
        for (Eigen::Index i = 0; i < data.scores.rows(); ++i) {
            const float s = data.scores(i, j);
            // Drops zero, negative and NaN scores, which also keeps the divisor in addSample above
            // zero.
            if (!(s > 0.0f))
                continue;
            const float t = data.depths(i, j);
            // Columns are x and rows are y, scaled up to pixels of the full image. Column 10 and
            // row 4 at scale 2 give pixel (20, 8).
            const Eigen::Vector3f pixel(static_cast<float>(j) * scale, static_cast<float>(i) * scale, 1.0f);
            addSample(origin + t * (Minv * pixel), s, cameraIndex, block);
        }
    return true;
}

void StereoVolume::addSample(const Eigen::Vector3f& position, float score, std::uint16_t cameraIndex,
                             std::uint64_t block)
{
    float a[3];
    std::uint64_t g[3];
    for (int k = 0; k < 3; ++k)
        a[k] = (position(k) - mBoxMin(k)) * mScale;
    cellOf(position, g);
    // Each block goes through all samples again and keeps those that fall into its own cells.
    if (!mGrid->isInBlock(g[0], g[1], g[2], block))
        return;
    GridCell& cell = mGrid->getCell(g[0], g[1], g[2]);
    const float v = cell.value;
    // When there is a previous level, samples count only in cells that seedFromPoints has marked
    // or that already hold a score.
    if (!(v > 0.0f) && mHasPreviousLevel)
        return;
    const float v2 = v + score;
    for (int k = 0; k < 3; ++k) {
        const float f = a[k] - std::floor(a[k]);
        // Keeps the score-weighted mean position inside the cell as a 16-bit fraction. A first
        // sample at 0.5 with score 1 stores 32767; a second at 0.25 with score 3 gives (49151.25 +
        // 32767) / 4, stored as 20479, about 0.31 of a cell.
        const float mean = (f * 65535.0f * score + static_cast<float>(cell.offset[k]) * v) / v2;
        cell.offset[k] = static_cast<std::uint16_t>(std::min(65535.0f, std::max(0.0f, mean)));
    }
    cell.value = v2;
    cell.addCamera(cameraIndex, score);
}

std::vector<VolumePoint> StereoVolume::computeInliers(const VeskCore::Settings* settings,
                                                      const DozuViD::PointCloud* sparseCloud, std::uint64_t block)
{
    VeskCore::logLine("Computing inliers... ");
    // Rebuilds the value from the camera scores alone, which removes the seed. A marked cell that
    // got no sample falls to 0 and is dropped in getPoints. This has to happen before the
    // neighbourhood means are taken.
    for (GridCell& cell : mGrid->getCells()) {
        float sum = 0.0f;
        for (std::uint16_t k = 0; k < cell.cameraCount(); ++k)
            sum += cell.scores()[k];
        cell.value = sum;
    }
    const float manual = settings ? static_cast<float>(settings->getDouble("Stereo", "ManualNCCThreshold")) : 0.0f;
    const float noise = settings ? static_cast<float>(settings->getDouble("Stereo", "NoiseFiltering")) : 0.0f;
    const bool verbose = settings && settings->getBool("Stereo", "VerboseOutput");
    float threshold = manual;
    bool requireTwo = false;
    // A positive manual threshold wins. The automatic one needs noise filtering and a sparse
    // cloud; without them the threshold stays at the manual value.
    if (manual <= 0.0f && noise > 0.0f && sparseCloud) {
        const std::vector<DozuViD::Point*>& sparse = sparseCloud->getPoints();
        const VeskCore::AABB& box = sparseCloud->getBoundingBox();
        std::vector<float> samples;
        samples.reserve(sparse.size());
        long c1 = 0;
        const long count = static_cast<long>(sparse.size());
#pragma omp parallel
        {
            // Each thread gathers its own samples and merges them once under the lock. The merge
            // order can differ between runs, but the samples are sorted before use.
            std::vector<float> mine;
            long myC1 = 0;
#pragma omp for schedule(static) nowait
            for (long j = 0; j < count; ++j) {
                const DozuViD::Point* p = sparse[j];
                if (!p || p->getCameras().size() != 3)
                    continue;
                const Eigen::Vector3d position = p->getPosition().col(0).head<3>();
                if (!box.contains(position))
                    continue;
                int single = 0, multi = 0;
                const float m = getNeighborhoodMean(position, 1, block, single, multi);
                if (m > 0.0f) {
                    mine.push_back(m);
                    // Counts neighbourhoods in which cells seen by one camera are at least as many
                    // as those seen by several.
                    if (single >= multi)
                        ++myC1;
                }
            }
#pragma omp critical(vesk_stereo_volume_samples)
            {
                samples.insert(samples.end(), mine.begin(), mine.end());
                c1 += myC1;
            }
        }
        // If no sparse point yields a sample in this block, the threshold stays at the largest
        // float and practically no cell passes.
        threshold = std::numeric_limits<float>::max();
        if (!samples.empty()) {
            const long k = static_cast<long>(samples.size());
            // NoiseFiltering divided by 5 is the fraction of sorted samples to go up. With 1000
            // samples, 1 gives index 200, and 5 gives 1000, which is limited to 999.
            long index = static_cast<long>(static_cast<double>(noise) / 5.0 * static_cast<double>(k));
            index = std::max(0L, std::min(k - 1, index));
            std::sort(samples.begin(), samples.end());
            // The threshold lies halfway between the smallest sample and the one at index: 0.2 and
            // 1.0 give 0.6.
            threshold = (samples[0] + samples[index]) * 0.5f;
            // With index 200, 150 neighbourhoods dominated by single cameras lead to requiring two
            // cameras per point, while 200 do not.
            requireTwo = c1 < index;
            if (verbose) {
                VeskCore::Logger& log = VeskCore::Logger::instance();
                log.beginLine();
                log << "Min Point Value: " << threshold << " - Min Zuz: " << samples[0]
                    << " Break: " << samples[static_cast<std::size_t>(0.2 * k)] << " Max: " << samples[k - 1];
                log.endLine(true);
                if (requireTwo) {
                    log.beginLine();
                    log << "Requiring two cameras per point (c1: " << c1 << " b: " << index << " tot: " << k << ")";
                    log.endLine(true);
                }
            }
        }
    }
    return getPoints(threshold, requireTwo ? 2 : 0);
}

// The two counters are added to and not reset, so the caller has to start them at zero. A result
// of 0 means that the cube leaves the block or holds no score.
float StereoVolume::getNeighborhoodMean(const Eigen::Vector3d& position, int radius, std::uint64_t block,
                                        int& singleCount, int& multiCount) const
{
    std::uint64_t c[3];
    cellOf(position.cast<float>(), c);
    const std::uint64_t r = static_cast<std::uint64_t>(radius);
    // Tests the two opposite corners of the cube before any cell is read. At coordinate 0 the
    // lower corner wraps to a huge number, so the loops below must not run without this test.
    if (!mGrid->isInBlock(c[0] + r, c[1] + r, c[2] + r, block) || !mGrid->isInBlock(c[0] - r, c[1] - r, c[2] - r, block))
        return 0.0f;
    float sum = 0.0f;
    int visited = 0;
    for (std::uint64_t x = c[0] - r; x <= c[0] + r; ++x)
        for (std::uint64_t y = c[1] - r; y <= c[1] + r; ++y)
            for (std::uint64_t z = c[2] - r; z <= c[2] + r; ++z) {
                const GridCell& cell = mGrid->pollCell(x, y, z);
                ++visited;
                if (cell.cameraCount() == 1)
                    ++singleCount;
                else if (cell.cameraCount() >= 2)
                    ++multiCount;
                if (cell.value > 0.0f)
                    sum += cell.value;
            }
    // Empty cells count in the divisor: with radius 1 there are 27 cells, and a single one of
    // value 2.7 gives a mean of 0.1.
    return visited > 0 ? sum / static_cast<float>(visited) : 0.0f;
}

std::vector<VolumePoint> StereoVolume::getPoints(float threshold, int minCameras) const
{
    VeskCore::logLine("Getting points... ");
    // Cells and coordinates run in parallel: entry i of both belongs to the same cell.
    const std::vector<GridCell>& cells = mGrid->getCells();
    const std::vector<OutOfCoreGridHandler::Coordinates>& coordinates = mGrid->getCellCoordinates();
    std::vector<VolumePoint> points;
    points.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const GridCell& cell = cells[i];
        // Written as negations, the comparisons also reject a NaN value. Even with threshold 0 a
        // cell must exceed kSeedValue.
        if (!(cell.value > kSeedValue) || !(cell.value >= threshold) || cell.cameraCount() < minCameras)
            continue;
        VolumePoint p;
        float* xyz[3] = {&p.x, &p.y, &p.z};
        // Reverses the mapping of addSample. At scale 25 and box minimum 1, cell 10 with offset
        // 32767 gives (10 + 0.5) / 25 + 1, about 1.42.
        for (int a = 0; a < 3; ++a)
            *xyz[a] = (static_cast<float>(coordinates[i][a]) + static_cast<float>(cell.offset[a]) / 65535.0f) / mScale +
                      mBoxMin(a);
        p.confidence = cell.value;
        p.visibility.reserve(cell.cameraCount());
        // The stored index is looked up in mCameras, so that list has to keep its order from
        // construction to this point.
        for (std::uint16_t k = 0; k < cell.cameraCount(); ++k)
            p.visibility.emplace_back(mCameras[cell.cameras()[k]], cell.scores()[k]);
        points.push_back(std::move(p));
    }
    return points;
}

} // namespace VeskBramor
