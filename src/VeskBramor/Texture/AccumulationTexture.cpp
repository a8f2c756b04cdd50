/*
 * Projects camera images onto texture triangles and averages the weighted samples of each texel.
 * compute groups the triangles by camera, samples the groups in parallel and adds their samples to
 * shared accumulators in group order; three planes hold colour sums and the fourth the weight. The
 * sums are then divided by the weight, with an averaged detail band added in multiband mode. With
 * colour balance a second accumulator is filled as well, and balanceColors shifts the finished
 * colours towards it, which is why it runs after the division.
 */
#include "VeskBramor/Texture/AccumulationTexture.h"

#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TriangleRasterizer.h"
#include "DozuViD/Camera.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "MobCuda/MobImageBlurrer.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include "Platform/SystemInfo.h"

namespace VeskBramor {

namespace {

// Samples a projecting thread gathers before it adds them, once its group's
// turn has come.
constexpr std::size_t kBatch = 1 << 16;

// The groups add their samples in group order, so that every texel's sums
// are those of one thread: group i adds once groups 0 to i-1 have added all
// of theirs. The groups are handed out in increasing order, so a waiting
// group only waits for groups that are running.
class GroupTurns {
public:
    // The predicate is checked under the lock before sleeping, so a pass that happened earlier is
    // not missed.
    void waitFor(long group)
    {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [&] { return mNext == group; });
    }
    // Call only while holding the turn: the value is set, not incremented, so an early call would
    // let later groups overtake earlier ones.
    void pass(long group)
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mNext = group + 1;
        }
        // Waiters wait for different groups, so all are woken; waking just one could pick a thread
        // whose turn has not come.
        mChanged.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    // The group that may add now; read and written under mLock.
    long mNext = 0;
};

// One camera's work. The flag of a triangle is true when this camera is among the first
// mMaxCamerasPerTriangle of that triangle's cameras.
struct Group {
    DozuViD::Camera* camera = nullptr;
    std::vector<std::pair<TextureTriangle*, bool>> triangles;
};

// Planes lie one after another: channel c of texel i is at i + c * size * size, the layout all
// loops below index by.
MobImage<float> zeroImage(int size, unsigned int planes)
{
    MobImage<float> image(static_cast<unsigned int>(size), static_cast<unsigned int>(size), planes, 1, 0.0f);
    if (image.data())
        std::memset(image.data(), 0, static_cast<std::size_t>(size) * size * planes * sizeof(float));
    return image;
}

// 8-connected labels of equal mask values (union-find over the grid).
std::vector<std::uint32_t> labelComponents(const std::vector<std::uint8_t>& mask, int size)
{
    const std::size_t n = static_cast<std::size_t>(size) * size;
    std::vector<std::uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    // Each step also points the node at its grandparent, which keeps later searches short.
    auto find = [&parent](std::uint32_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    };
    auto unite = [&](std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        // The smaller index becomes the root, so a component's label is its lowest texel index
        // whatever the order of the unions.
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint32_t i = static_cast<std::uint32_t>(y) * size + x;
            const std::uint8_t v = mask[i];
            // Only the left and the three upper neighbours are compared; the other four meet this
            // texel when the scan reaches them.
            if (x > 0 && mask[i - 1] == v)
                unite(i, i - 1);
            if (y > 0) {
                const std::uint32_t up = i - static_cast<std::uint32_t>(size);
                if (mask[up] == v)
                    unite(i, up);
                if (x > 0 && mask[up - 1] == v)
                    unite(i, up - 1);
                if (x + 1 < size && mask[up + 1] == v)
                    unite(i, up + 1);
            }
        }
    // Flattens the trees so that two texels can be compared by label without another search.
    for (std::size_t i = 0; i < n; ++i)
        parent[i] = find(static_cast<std::uint32_t>(i));
    return parent;
}

} // namespace

// Keeps pointers only, so the balance, labels and gains must outlive run().
AccumulationTexture::ATGainMapWorker::ATGainMapWorker(const AccumulationTexture* owner, const MobImage<float>* balance,
                                                      const std::vector<std::uint32_t>* labels, MobImage<float>* gains,
                                                      int column, int radius)
    : mOwner(owner), mBalance(balance), mLabels(labels), mGains(gains), mColumn(column), mRadius(radius)
{
    // balanceColors creates the workers with new and keeps no pointer to them, so their deletion
    // rests on this flag.
    setAutoDelete(true);
}

// Averages balance minus texture over a window around each filled texel of one column. Differences
// of 20 and 30 give a gain of 25. A worker writes only its own column of the gains and reads the
// rest, so no lock is needed.
void AccumulationTexture::ATGainMapWorker::run()
{
    const int S = mOwner->mSize;
    const std::size_t plane = static_cast<std::size_t>(S) * S;
    const float* T = mOwner->mTexture.data();
    const float* B = mBalance->data();
    const std::uint32_t* L = mLabels->data();
    float* G = mGains->data();
    const int x = mColumn;
    for (int y = 0; y < S; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * S + x;
        // Written as a negation so that a NaN weight is skipped too; the gain then stays zero.
        if (!(T[at + 3 * plane] > 0.0f))
            continue;
        int k = 0;
        float g[3] = {0, 0, 0};
        // The window is cut at the texture's border: column 1 with radius 2 covers columns 0 to 3.
        for (int xx = std::max(0, x - mRadius); xx <= std::min(S - 1, x + mRadius); ++xx)
            for (int yy = std::max(0, y - mRadius); yy <= std::min(S - 1, y + mRadius); ++yy) {
                const std::size_t n = static_cast<std::size_t>(yy) * S + xx;
                if (B[n] == FLT_MAX || B[n + plane] == FLT_MAX || B[n + 2 * plane] == FLT_MAX)
                    continue;
                // Texels without balance data form their own components and
                // get no correction.
                if (!(T[n + 3 * plane] > 0.0f) || !(B[n + 3 * plane] != 0.0f) || L[n] != L[at])
                    continue;
                for (int c = 0; c < 3; ++c)
                    g[c] += B[n + c * plane] - T[n + c * plane];
                ++k;
            }
        // With no usable neighbour the gain keeps the zero it was created with.
        if (k > 0)
            for (int c = 0; c < 3; ++c)
                G[at + c * plane] = g[c] / k;
    }
}

// The path is kept as a pointer and read in compute, so the string must live until then. A
// negative size becomes 0, and the unnamed argument is ignored.
AccumulationTexture::AccumulationTexture(const std::vector<TextureTriangle*>& triangles, const std::string* tempPath,
                                         int textureSize, bool multiband, int maxCamerasPerTriangle, int,
                                         bool colorBalance)
    : mTriangles(triangles), mTempPath(tempPath), mSize(std::max(textureSize, 0)), mMultiband(multiband),
      mColorBalance(colorBalance), mMaxCamerasPerTriangle(maxCamerasPerTriangle)
{
    mTexture = zeroImage(mSize, 4);
    if (mColorBalance)
        mBalance = zeroImage(mSize, 4);
}

void AccumulationTexture::release()
{
    mTexture = MobImage<float>();
    mBalance = MobImage<float>();
    // clear() alone would keep the capacity; shrink_to_fit asks for the memory back.
    mTriangles.clear();
    mTriangles.shrink_to_fit();
}

// Runs once per object: the colour sums become averages in place while the weight plane keeps its
// sums, so a second call would add new samples to averages.
void AccumulationTexture::compute(int cameraCount, VeskCore::ProgressBar* progress)
{
    // One group per camera, in the order the triangles first name them
    // (not the cameras' addresses, which change from run to run).
    std::unordered_map<DozuViD::Camera*, std::size_t> groupOf;
    std::vector<Group> groups;
    for (TextureTriangle* t : mTriangles) {
        if (!t->isValid())
            continue;
        // Rank of the camera within the triangle. With a limit of 3 and five cameras, the first
        // three are marked true and the last two false.
        int j = 0;
        for (const auto& entry : t->getCompatibleCameras()) {
            // The proposed index is stored only for a camera not met before, so it matches the
            // slot pushed next.
            const auto found = groupOf.emplace(entry.first, groups.size());
            if (found.second)
                groups.push_back(Group{entry.first, {}});
            groups[found.first->second].triangles.emplace_back(t, j++ < mMaxCamerasPerTriangle);
        }
    }
    // Cameras without a group never reach the loop below, so they are ticked here: 10 cameras and
    // 7 groups give three updates.
    if (progress)
        for (int k = static_cast<int>(groups.size()); k < cameraCount; ++k)
            progress->update("Computing Projections ");

    const bool highBand = mMultiband && !mColorBalance;
    MobImage<float> high = highBand ? zeroImage(mSize, 4) : MobImage<float>();
    const std::string tempPath = mTempPath ? *mTempPath : std::string();
    const long groupCount = static_cast<long>(groups.size());
    // A group gathers its samples until its turn, up to a share of the
    // memory; beyond it the group waits for its turn.
    const std::size_t threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    // All threads together may hold an eighth of the available memory: with 16 GiB and 8 threads,
    // 256 MiB each, divided by the sample size. The share never falls below one batch.
    const std::size_t held = std::max<std::size_t>(
        kBatch, static_cast<std::size_t>(Platform::availablePhysicalMemory() / 8 / threads / sizeof(TexelSample)));
    GroupTurns turns;
#pragma omp parallel for schedule(dynamic, 1)
    for (long gi = 0; gi < groupCount; ++gi) {
        const Group& group = groups[static_cast<std::size_t>(gi)];
        DozuViD::Camera* camera = group.camera;
        VeskCore::logLine("Projecting from camera: ", camera->getName());
        VeskCore::Pointer0<DozuViD::UndistortImage> undistorted =
            camera->createUndistortedImage(tempPath, 0u, 5, true, 2);
        if (!undistorted || !undistorted->getRgbData()) {
            VeskCore::logLine("Error loading camera ", camera->getName(), " . Skipping.");
            // A skipped group must still take and pass its turn, or every later group would wait
            // forever.
            turns.waitFor(gi);
            turns.pass(gi);
            continue;
        }
        const unsigned int w = undistorted->getWidth(), h = undistorted->getHeight();
        MobImage<unsigned char> bytes(undistorted->getRgbData(), w, h, 3, 1, true, 1);
        undistorted = nullptr;
        MobImage<float> E = bytes.convertToFloat();
        // Dropped as soon as the float copy exists, because each thread holds its own full camera
        // image.
        bytes = MobImage<unsigned char>();
        MobImage<float> low, detail;
        if (highBand) {
            const MobImage<float> kernel = MobImageBlurrer::gaussianKernel(5, 2.0f);
            low = MobImage<float>(w, h, 3, 1, E.undefinedValue());
            detail = MobImage<float>(w, h, 3, 1, E.undefinedValue());
            const std::size_t plane = static_cast<std::size_t>(w) * h;
            for (unsigned int c = 0; c < 3; ++c) {
                MobImage<float> blurred = MobImageBlurrer::blur(E.plane(c), kernel);
                std::memcpy(low.data() + c * plane, blurred.data(), plane * sizeof(float));
            }
            const float undefined = E.undefinedValue();
            // Splits the image so that low plus detail restores it: 140 over a blurred 120 leaves
            // 20. Where either value is undefined the original one is kept, so undefined pixels
            // stay undefined.
            for (std::size_t i = 0; i < 3 * plane; ++i) {
                const float e = E.data()[i], l = low.data()[i];
                detail.data()[i] = (e == undefined || l == undefined) ? e : e - l;
            }
        }
        // The colours are sampled on the group's thread; each accumulator
        // gets them in the order of the group's triangles, in batches once
        // the group's turn has come.
        ProjectionWorkspace workspace;
        std::vector<TexelSample> toTexture, toBalance, toHigh;
        // Once true it stays true until the group ends, so later batches are added without
        // waiting.
        bool turn = false;
        // Before the turn, samples pile up until they exceed `held`; after it, each batch over the
        // limit is added at once. With `held` at 1,000,000, a count of 70,000 is kept before the
        // turn and added after it. A limit of 0 adds whatever is left, waiting if needed.
        auto flush = [&](std::size_t above) {
            const std::size_t gathered = toTexture.size() + toBalance.size() + toHigh.size();
            if (gathered <= above || (!turn && above > 0 && gathered <= held))
                return;
            if (!turn) {
                turns.waitFor(gi);
                turn = true;
            }
            for (auto* batch : {&toTexture, &toBalance, &toHigh}) {
                MobImage<float>& target = batch == &toTexture ? mTexture : batch == &toBalance ? mBalance : high;
                addSamples(target, *batch);
                batch->clear();
            }
        };
        const int S = mSize;
        for (const auto& item : group.triangles) {
            TextureTriangle* t = item.first;
            const bool primary = item.second;
            if (mColorBalance) {
                if (primary) {
                    sampleTriangle(*t, S, S, *camera, E, false, workspace, toTexture);
                    // A triangle with a single camera has no lower-ranked one to supply balance
                    // data, so that camera fills both accumulators.
                    if (t->getCompatibleCameras().size() <= 1)
                        sampleTriangle(*t, S, S, *camera, E, true, workspace, toBalance);
                } else {
                    sampleTriangle(*t, S, S, *camera, E, true, workspace, toBalance);
                }
            } else {
                // Detail comes from the reference camera alone, whatever its rank, so it is not
                // averaged across views.
                if (highBand && t->getReferenceCamera() == camera)
                    sampleTriangle(*t, S, S, *camera, detail, true, workspace, toHigh);
                // Colour balance is off in this branch, so mMultiband equals highBand and `low`
                // has been filled.
                if (primary)
                    sampleTriangle(*t, S, S, *camera, mMultiband ? low : E, false, workspace, toTexture);
            }
            flush(kBatch);
        }
        flush(0);
        // A group that gathered no samples returned from flush without waiting; passing now would
        // skip the groups before it.
        if (!turn)
            turns.waitFor(gi);
        turns.pass(gi);
        if (progress)
            progress->update("Computing Projections");
    }
    if (progress)
        progress->update("Computing color balance");

    const int S = mSize;
    const std::size_t plane = static_cast<std::size_t>(S) * S;
    float* T = mTexture.data();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * S + x;
            // The weight is left in its plane after the division, since the gain workers use it to
            // tell filled texels from empty ones.
            const float weight = T[at + 3 * plane];
            if (!(weight > 0.0f))
                continue;
            for (int c = 0; c < 3; ++c) {
                T[at + c * plane] /= weight;
                if (highBand) {
                    const float hw = high.data()[at + 3 * plane];
                    // Texels without detail keep the low band. Otherwise the averaged detail is
                    // added and clamped: 210 + 150 / 3 = 260 becomes 255.
                    if (hw > 0.0f) {
                        const float v = T[at + c * plane] + high.data()[at + c * plane] / hw;
                        T[at + c * plane] = v > 255.0f ? 255.0f : (v <= 0.0f ? 0.0f : v);
                    }
                }
            }
        }
    high = MobImage<float>();

    if (mColorBalance)
        balanceColors();
    if (progress)
        progress->update("Computing color balance");
}

// Expects mTexture already divided by its weights, because the gains are differences between two
// averaged colours.
void AccumulationTexture::balanceColors()
{
    const int S = mSize;
    const std::size_t plane = static_cast<std::size_t>(S) * S;
    VeskCore::logLine("Computing connected components... ");
    std::vector<std::uint8_t> mask(plane, 0);
    float* B = mBalance.data();
    for (std::size_t i = 0; i < plane; ++i) {
        const float weight = B[i + 3 * plane];
        if (weight != 0.0f) {
            for (int c = 0; c < 3; ++c)
                B[i + c * plane] /= weight;
            // Marks texels that have balance data; the labelling then separates them from those
            // without.
            mask[i] = 1;
        }
    }
    const std::vector<std::uint32_t> labels = labelComponents(mask, S);
    mask = std::vector<std::uint8_t>();
    VeskCore::logLine("Done.");
    VeskCore::logLine("Applying color balance... ");
    // A 1024 texture gets radius 2, a 4096 one 4, and from 8192 upwards it stays at 8.
    const int radius = std::min(8, std::max(2, S / 1024));
    // Gains go to their own image so that every window reads uncorrected colours, whatever order
    // the columns run in.
    MobImage<float> gains = zeroImage(S, 3);
    {
        VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
        for (int x = 0; x < S; ++x)
            pool.add(new ATGainMapWorker(this, &mBalance, &labels, &gains, x, radius));
        // The gains are read right after this block, so all columns must be finished by its end.
        pool.run();
    }
    float* T = mTexture.data();
    const float* G = gains.data();
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < plane; ++i) {
            // Texels without a gain add zero and keep their colour, apart from the clamp to
            // 0..255.
            const float v = T[i + c * plane] + G[i + c * plane];
            T[i + c * plane] = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        }
    VeskCore::logLine("Done.");
}

} // namespace VeskBramor
