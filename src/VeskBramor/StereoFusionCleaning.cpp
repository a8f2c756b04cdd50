// Tiles and outlier removal of the fused points.
#include "VeskBramor/StereoFusion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/SurfaceDensification.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ProgressBar.h"
#include "edge-preserving-meshing/Reconstructor.h"

namespace VeskBramor {

namespace {

// The exact comparison holds because a rejection assigns this very constant. The order of the rest
// is kept, which lets the later stable sort settle equal confidences by input order.
void removeRejected(std::vector<VolumePoint>& points)
{
    points.erase(std::remove_if(points.begin(), points.end(),
                                [](const VolumePoint& p) { return p.confidence == VolumePoint::kRejectedConfidence; }),
                 points.end());
}

// A cleaning's progress updates spread over the reconstructor's calls (its
// stages and cameras) and the steps after it. A quarter of them is held
// back for the long stretches without a call (a max flow of millions of
// tetrahedra): one of those goes out whenever nothing moved for
// kStandstill. Those left are sent at the end.
class CleaningProgress {
public:
    // With 100 ticks, 25 are held in reserve and 75 are planned for the calls. Zero ticks drop the
    // bar, which turns the other methods into no-ops. At least one call is expected, since step()
    // divides by that number.
    CleaningProgress(VeskCore::ProgressBar* bar, unsigned ticks, unsigned calls)
        : mBar(ticks > 0 ? bar : nullptr), mReserve(ticks / 4), mPlanned(ticks - ticks / 4),
          mExpected(std::max(1u, calls)), mLastMove(Clock::now())
    {
        // Started in the body and not in the initialiser list, so that the lock, the condition and
        // the counters the thread uses already exist.
        if (mBar && mReserve > 0)
            mWatch = std::thread([this] { watch(); });
    }
    ~CleaningProgress() { finish(); }
    CleaningProgress(const CleaningProgress&) = delete;
    CleaningProgress& operator=(const CleaningProgress&) = delete;

    // With 75 planned updates and 10 expected calls, the first call brings the sum to 7, the
    // second to 15 and the tenth to 75. Calls beyond the expected number are capped and send
    // nothing more. The product is taken in 64 bits.
    void step()
    {
        if (!mBar)
            return;
        std::lock_guard<std::mutex> guard(mLock);
        mCalls = std::min(mCalls + 1, mExpected);
        sendUpTo(static_cast<unsigned>(static_cast<unsigned long long>(mPlanned) * mCalls / mExpected));
    }
    // May run twice, once by hand and once from the destructor; the second run finds nothing left
    // to send. Whatever the number of calls made, planned and reserved updates together come to
    // exactly the ticks given.
    void finish()
    {
        if (!mBar)
            return;
        {
            // The lock is released again before the join: the watcher needs it to wake up and
            // leave its loop, so joining while holding it would deadlock.
            std::lock_guard<std::mutex> guard(mLock);
            mDone = true;
        }
        mWake.notify_all();
        if (mWatch.joinable())
            mWatch.join();
        std::lock_guard<std::mutex> guard(mLock);
        sendUpTo(mPlanned);
        for (; mReserveSent < mReserve; ++mReserveSent)
            mBar->update("Cleaning final point cloud");
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStandstill{2000};

    // The caller holds mLock. The time of the last move changes only when an update really goes
    // out, so calls too small to move the bar do not put off the watcher.
    void sendUpTo(unsigned target)
    {
        if (mSent < target)
            mLastMove = Clock::now();
        for (; mSent < target; ++mSent)
            mBar->update("Cleaning final point cloud");
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(mLock);
        while (!mDone && mReserveSent < mReserve) {
            // Waking every 250 ms, early or not, is harmless because the elapsed time decides. An
            // update goes out some 2 to 2.25 s after the last one, so a reserve of 25 bridges a
            // silence of about 50 s.
            mWake.wait_for(lock, std::chrono::milliseconds(250));
            if (!mDone && Clock::now() - mLastMove >= kStandstill) {
                ++mReserveSent;
                mLastMove = Clock::now();
                // Sent under the lock, so it cannot overlap with an update from step(). Each
                // cleaning has a lock of its own, though, and tiles cleaned at once reach the bar
                // from several threads.
                mBar->update("Cleaning final point cloud");
            }
        }
    }

    VeskCore::ProgressBar* mBar;
    const unsigned mReserve, mPlanned, mExpected;
    // Together with mDone and mLastMove, touched only under mLock once the watcher runs.
    unsigned mCalls = 0, mSent = 0, mReserveSent = 0;
    bool mDone = false;
    Clock::time_point mLastMove;
    std::mutex mLock;
    std::condition_variable mWake;
    std::thread mWatch;
};

// The calls a cleaning makes: its start, the reconstructor's, the neighbour
// test's (before, at its quarters and after) and, on the final pass, the
// densification's.
unsigned cleaningCalls(std::size_t cameras, bool finalPass)
{
    // The densification is counted only when it will run; otherwise step() would stop short and
    // leave a jump for finish().
    const std::size_t densification = finalPass ? kDensificationProgressCalls + cameras : 0;
    return static_cast<unsigned>(VeskQuillon::Reconstructor::kProgressStages + cameras + 6 + densification);
}

// rank(m) = integer part of m^(2/3) + 0.5, m = 1 .. 27.
int neighbourRank(int m) { return static_cast<int>(std::pow(static_cast<double>(m), 0.6666666666666666) + 0.5); }

} // namespace

std::vector<std::vector<VolumePoint>>& StereoFusion::partitionPoints(std::vector<std::vector<VolumePoint>>& partitions,
                                                                     const std::vector<VolumePoint>& points, int bins,
                                                                     int tileBins, std::uint32_t& largestTile) const
{
    partitions.clear();
    largestTile = 0;
    if (tileBins > 0 && tileBins < bins && bins % tileBins == 0 && mSparseCloud) {
        const int n = bins / tileBins;
        const VeskCore::AABB& box = mSparseCloud->getBoundingBox();
        const Eigen::Vector3d m = box.min.col(0).head<3>();
        const Eigen::Vector3d e = box.max.col(0).head<3>() - m;
        // Tiles are cubes cut from the longest side of the box, so along the shorter sides the
        // outer tiles can stay empty.
        const float t = static_cast<float>(e.maxCoeff()) / static_cast<float>(n);
        // The halo width as a fraction of a tile edge: 128 bins per tile give 1/64.
        const float g = 2.0f / static_cast<float>(tileBins);
        // Own tile and, per axis, the face neighbour the point lies near.
        const auto tilesOf = [&](const VolumePoint& p, int own[3], int neighbour[3]) {
            const double position[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                const double u = (position[a] - m(a)) / t;
                // Limited before the cast, because converting a double outside the range of int is
                // undefined. The next clamp puts points outside the box into the border tile.
                int i = static_cast<int>(std::max(-2e9, std::min(2e9, u)));
                i = std::max(0, std::min(n - 1, i));
                // With 4 tiles per axis and a halo of 1/64, u = 2.99 lies in tile 2 with f = 0.99,
                // above 0.984, so tile 3 gets a copy. At the outer border there is no neighbour
                // and no copy.
                const double f = u - i;
                own[a] = i;
                neighbour[a] = -1;
                if (f < g && i >= 1)
                    neighbour[a] = i - 1;
                else if (f > 1.0 - g && i < n - 1)
                    neighbour[a] = i + 1;
            }
        };
        const auto index = [n](int x, int y, int z) { return (static_cast<std::size_t>(x) * n + y) * n + z; };
        // A first pass counts points and copies, so that each tile can reserve its exact size
        // before the second pass fills it. Both passes must use the same tilesOf. The largest tile
        // therefore includes its copies.
        std::vector<std::uint32_t> counts(static_cast<std::size_t>(n) * n * n, 0);
        for (const VolumePoint& p : points) {
            int own[3], nb[3];
            tilesOf(p, own, nb);
            ++counts[index(own[0], own[1], own[2])];
            if (nb[0] >= 0)
                ++counts[index(nb[0], own[1], own[2])];
            if (nb[1] >= 0)
                ++counts[index(own[0], nb[1], own[2])];
            if (nb[2] >= 0)
                ++counts[index(own[0], own[1], nb[2])];
        }
        partitions.resize(counts.size());
        for (std::size_t k = 0; k < counts.size(); ++k) {
            largestTile = std::max(largestTile, counts[k]);
            partitions[k].reserve(counts[k]);
        }
        for (const VolumePoint& p : points) {
            int own[3], nb[3];
            tilesOf(p, own, nb);
            partitions[index(own[0], own[1], own[2])].push_back(p);
            // The number of tiles serves as the mark for no copy. A point near an edge or corner
            // goes to each face neighbour, at most three, but not to the diagonal tiles.
            const std::size_t copies[3] = {nb[0] >= 0 ? index(nb[0], own[1], own[2]) : counts.size(),
                                           nb[1] >= 0 ? index(own[0], nb[1], own[2]) : counts.size(),
                                           nb[2] >= 0 ? index(own[0], own[1], nb[2]) : counts.size()};
            for (std::size_t c : copies)
                if (c < counts.size()) {
                    partitions[c].push_back(p);
                    // Only the copy is marked; the point in its own tile keeps its confidence and
                    // is the one that survives the joining of the tiles.
                    partitions[c].back().confidence = VolumePoint::kHaloConfidence;
                }
        }
    } else {
        partitions.push_back(points);
        largestTile = static_cast<std::uint32_t>(points.size());
    }

    // 128 bins per tile allow 256000 points, halo copies included.
    const std::size_t limit = 2000 * static_cast<std::size_t>(std::max(tileBins, 1));
    const long tiles = static_cast<long>(partitions.size());
    // One tile to thin (always so without tiles): its thinning has all the
    // threads to itself.
    const long over = static_cast<long>(std::count_if(partitions.begin(), partitions.end(),
                                                      [limit](const std::vector<VolumePoint>& t) { return t.size() > limit; }));
#pragma omp parallel for schedule(static) if (over > 1)
    for (long k = 0; k < tiles; ++k) {
        std::vector<VolumePoint>& tile = partitions[static_cast<std::size_t>(k)];
        if (tile.size() <= limit)
            continue;
        Eigen::MatrixXd positions(3, static_cast<Eigen::Index>(tile.size()));
        Eigen::VectorXd weights(static_cast<Eigen::Index>(tile.size()));
        for (std::size_t j = 0; j < tile.size(); ++j) {
            positions.col(static_cast<Eigen::Index>(j)) << tile[j].x, tile[j].y, tile[j].z;
            // A point weighs the sum of its visibility entries, so one without entries weighs 0.
            double w = 0.0;
            for (const auto& entry : tile[j].visibility)
                w += entry.second;
            weights(static_cast<Eigen::Index>(j)) = w;
        }
        VeskCore::EigenKdTree tree(positions);
        tree.subsampleWeighted(static_cast<std::uint32_t>(limit), weights);
        std::vector<VolumePoint> kept;
        kept.reserve(limit);
        // The indices left in the tree name the points to keep. They are moved out of the old
        // tile, so an index must not occur twice: the second would fetch an emptied point.
        for (std::uint64_t j : tree.getIndices())
            kept.push_back(std::move(tile[static_cast<std::size_t>(j)]));
        tile.swap(kept);
    }
    return partitions;
}

unsigned StereoFusion::cleaningTicks(unsigned long long blocks, unsigned tiles) const
{
    const unsigned long long volumeTicks = blocks * (mCameras.size() + 4);
    // Rounded up, so the tiles together send no fewer updates than the volume: 2400 over 7 tiles
    // gives 343 each.
    const unsigned long long share = (volumeTicks + std::max(1u, tiles) - 1) / std::max(1u, tiles);
    // Each call one update or more, beside the quarter held back.
    const unsigned long long least = 4ull * cleaningCalls(mCameras.size(), true) / 3 + 1;
    return static_cast<unsigned>(std::max(share, least));
}

void StereoFusion::removeOutliers(std::vector<VolumePoint>& points, bool finalPass, unsigned progressTicks) const
{
    // Declared first, so that its destructor sends the outstanding updates on the early returns
    // too.
    CleaningProgress progress(mProgress, progressTicks, cleaningCalls(mCameras.size(), finalPass));
    progress.step();
    VeskCore::Logger& log = VeskCore::Logger::instance();
    const std::size_t n0 = points.size();
    log.beginLine();
    log << "Outlier Removal Routine. Initial Points: " << static_cast<unsigned long long>(n0);
    log.endLine(true);
    const float c = mVolume ? mVolume->getCellSize() : 1.0f;

    // Graph cut of the points, halo copies included, against the cameras.
    {
        std::map<const DozuViD::Camera*, std::uint16_t> cameraIndex;
        Eigen::MatrixXd centres(3, static_cast<Eigen::Index>(mCameras.size()));
        for (std::size_t k = 0; k < mCameras.size(); ++k) {
            // The number k is both the camera's index in the visibility lists and its column in
            // the centres; the two must agree.
            cameraIndex[mCameras[k].get()] = static_cast<std::uint16_t>(k);
            centres.col(static_cast<Eigen::Index>(k)) = mCameras[k]->getCenter().head<3>();
        }
        Eigen::MatrixXd positions(3, static_cast<Eigen::Index>(n0));
        std::vector<VeskQuillon::VisibilityList> visibility(n0);
        for (std::size_t i = 0; i < n0; ++i) {
            const VolumePoint& p = points[i];
            positions.col(static_cast<Eigen::Index>(i)) << p.x, p.y, p.z;
            // Scales the camera weights by the point's confidence: a weight of 4 at confidence 0.5
            // counts as 2. Halo copies have a negative confidence and use 1, which keeps their
            // weights from changing sign.
            const float factor = p.confidence > 0.0f ? p.confidence : 1.0f;
            for (const auto& entry : p.visibility) {
                const auto it = cameraIndex.find(entry.first);
                // Cameras that are not in this fusion's list have no centre here and are left out.
                if (it != cameraIndex.end())
                    visibility[i].push_back({it->second, entry.second * factor});
            }
        }
        std::vector<char> good(n0, 0);
        if (n0 > 0) {
            const VeskQuillon::ReconstructorParameters parameters = stereoReconstructorParameters();
            // The visibility lists are moved away and must not be read after this.
            VeskQuillon::Reconstructor reconstructor(parameters, positions, centres, std::move(visibility));
            reconstructor.setProgressCallback([&progress] { progress.step(); });
            reconstructor.extractGoodPoints();
            for (std::int32_t k : reconstructor.getGoodPoints())
                if (k >= 0 && static_cast<std::size_t>(k) < n0)
                    good[static_cast<std::size_t>(k)] = 1;
        }
        // Every point the reconstructor did not name is rejected, halo copies as well.
        for (std::size_t i = 0; i < n0; ++i)
            if (!good[i])
                points[i].confidence = VolumePoint::kRejectedConfidence;
        removeRejected(points);
        log.beginLine();
        log << "ORR - " << static_cast<unsigned long long>(n0 - points.size()) << " rogue points removed.";
        log.endLine(true);
    }

    progress.step();

    // Highest confidence first; equal confidences keep their order.
    std::stable_sort(points.begin(), points.end(),
                     [](const VolumePoint& a, const VolumePoint& b) { return a.confidence > b.confidence; });
    // Each point is tested against 27 neighbours, so a list this short ends here, sorted but
    // neither tested nor densified.
    if (points.size() <= 27)
        return;
    // The tree and the tables below count in positions of q, so every access to a point goes
    // through points[q[j]]. Copies are kept out because their confidence is only a mark and would
    // distort the ranking. Ascending positions keep the order of falling confidence.
    std::vector<std::size_t> q; // list positions of the non-halo points
    q.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!points[i].isHalo())
            q.push_back(i);
    if (q.size() <= 27)
        return;

    Eigen::MatrixXf qPositions(3, static_cast<Eigen::Index>(q.size()));
    for (std::size_t j = 0; j < q.size(); ++j)
        qPositions.col(static_cast<Eigen::Index>(j)) << points[q[j]].x, points[q[j]].y, points[q[j]].z;
    VeskCore::NFKdTree<float, 3> tree(qPositions, 10);
    int rank[28] = {0};
    // The rank grows more slowly than the count: 4 neighbours give 3, 8 give 4 and 27 give 9.
    for (int m = 1; m <= 27; ++m)
        rank[m] = neighbourRank(m);
    // Squared, to be compared with squared distances: a cell size of 0.5 gives 20.25 for nine
    // cells and 1 for two.
    const float r9 = (9.0f * c) * (9.0f * c);
    const float r2 = (2.0f * c) * (2.0f * c);
    // The neighbours are searched on every thread, a block of points at a
    // time; the test then runs in confidence order, where a rejection
    // counts for the points after it.
    constexpr std::size_t kBlock = 16384;
    // Each point of a block owns 27 consecutive slots, so the threads write without a lock. The
    // tables are reused by the next block, which is why the search and the test of one block must
    // both finish first.
    std::vector<std::uint32_t> close(kBlock * 27);
    std::vector<int> closeCount(kBlock);
    std::vector<float> values;
    values.reserve(27);
    // 100 points give steps at 25, 50 and 75; 103 points give a fourth at 100, which the cap in
    // step() absorbs.
    const std::size_t quarter = std::max<std::size_t>(1, q.size() / 4);
    for (std::size_t b = 0; b < q.size(); b += kBlock) {
        const long n = static_cast<long>(std::min(kBlock, q.size() - b));
#pragma omp parallel if (n > 1024)
        {
            std::vector<float> d2(27);
            std::vector<std::size_t> nearest(27);
#pragma omp for schedule(static)
            for (long o = 0; o < n; ++o) {
                const VolumePoint& p = points[q[b + static_cast<std::size_t>(o)]];
                const float query[3] = {p.x, p.y, p.z};
                // The point is in the tree itself and normally takes slot 0, so slot 10 is its
                // tenth neighbour. Both tests below rely on distances in ascending order.
                VeskCore::computeKNN(tree, query, d2, nearest, 27, 0.0f, true);
                int m = -1; // too far from its tenth neighbour
                if (!(d2[10] > r9))
                    for (m = 0; m < 27 && d2[m] < r2; ++m)
                        close[static_cast<std::size_t>(o) * 27 + m] = static_cast<std::uint32_t>(nearest[m]);
                closeCount[static_cast<std::size_t>(o)] = m;
            }
        }
        // Must stay sequential: the confidences read here include rejections made earlier in this
        // loop, so running it in parallel would make the result depend on timing.
        for (long o = 0; o < n; ++o) {
            const std::size_t j = b + static_cast<std::size_t>(o);
            if (j > 0 && j % quarter == 0)
                progress.step();
            VolumePoint& p = points[q[j]];
            const int m = closeCount[static_cast<std::size_t>(o)];
            if (m < 0) {
                p.confidence = VolumePoint::kRejectedConfidence;
                continue;
            }
            // Points with fewer than 4 entries within two cells pass untested. For 2 entries the
            // rank would be 2, already past the last value.
            if (m >= 4) {
                values.clear();
                for (int i = 0; i < m; ++i)
                    values.push_back(points[q[close[static_cast<std::size_t>(o) * 27 + i]]].confidence);
                const int r = rank[m];
                // Puts the value of that rank in place without a full sort. For 8 entries, the
                // point's own among them, values[4] is the fifth highest, and a point below it is
                // rejected; a tie passes.
                std::nth_element(values.begin(), values.begin() + r, values.end(), std::greater<float>());
                if (p.confidence < values[r])
                    p.confidence = VolumePoint::kRejectedConfidence;
            }
        }
    }
    // Erased only after the loop, because q and the neighbour table hold positions that an earlier
    // removal would shift.
    removeRejected(points);
    progress.step();

    // Runs before the halo copies are stripped, so the densification still gets the surviving
    // points just beyond the tile's edge.
    if (finalPass && points.size() >= 3)
        densifyStereoPoints(mCameras, points, c, [&progress] { progress.step(); });
    stripHaloCopies(points);
    log.beginLine();
    log << "Final points: " << static_cast<unsigned long long>(points.size());
    log.endLine(true);
}

} // namespace VeskBramor
