/*
 * Detects blob-like keypoints over octaves of ever stronger Gaussian blur and computes their
 * descriptors. detectLevels blurs level after level, keeps the Laplacian responses of the last
 * three in a ring, marks and refines extrema there, and halves two levels to start the next
 * octave. Descriptors need the blurred levels again: detect and detectReleasing keep them as
 * stacks for a later computeDescriptors, whereas detectDescribing keeps two base levels per octave
 * at most and blurs the others anew. Keypoints are raw pointers owned by the Vivov object.
 */
#include "DozuViD/MultiMatch/Vivov/Vivov.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <omp.h>

#include "DozuViD/MultiMatch/Vivov/LocalMaximaFinderWorker.h"
#include "DozuViD/MultiMatch/Vivov/LocalMaximaRefinerWorker.h"
#include "MobCuda/MobImageSeparableBlur.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "MobCuda/MobImageWarperLUT.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace DozuViD {

// Splits the half-open range [first, last) into adjoining blocks, about four per thread so that
// uneven blocks even out. Rows 1 to 11 with one thread give the bounds 1, 3, 6, 8 and 11. The
// count never exceeds the number of rows, so no block is empty; an empty or reversed range returns
// no blocks, before the unsigned subtraction could wrap.
std::vector<std::pair<unsigned int, unsigned int>> rowBlocks(unsigned int first, unsigned int last)
{
    std::vector<std::pair<unsigned int, unsigned int>> blocks;
    if (last <= first)
        return blocks;
    const unsigned int rows = last - first;
    const unsigned int threads = static_cast<unsigned int>(std::max(1, omp_get_max_threads()));
    const unsigned int count = std::min(rows, threads * 4);
    for (unsigned int i = 0; i < count; ++i)
        blocks.emplace_back(first + rows * i / count, first + rows * (i + 1) / count);
    return blocks;
}

Vivov::Vivov(const VivovParameters& parameters) : mParameters(parameters) {}

Vivov::~Vivov()
{
    for (VivovKeypoint* k : mKeypoints)
        delete k;
}

// Returns the blur that leads from the previous level to this one, and the total sigma in
// detection pixels. Variances of Gaussians add, hence the root of a difference. With levelStep =
// 0.5, level 1 has sigma 3.2 and level 0 about 2.263, so the step is sqrt(10.24 - 5.12), again
// about 2.263; in octave 1 the total is 6.4. Level -1 starts from inputBlur, which must stay below
// 1.6 for the root to be real and positive.
std::pair<double, double> Vivov::levelSigma(int octave, int level) const
{
    const double k = std::pow(2.0, static_cast<double>(mParameters.levelStep));
    auto sigma = [k](int l) { return l < 0 ? 1.6 : 1.6 * std::pow(k, l + 1); };
    const double s = sigma(level);
    const double previous = level < 0 ? static_cast<double>(mParameters.inputBlur) : sigma(level - 1);
    return {std::sqrt(s * s - previous * previous), std::ldexp(s, octave)};
}

void Vivov::blurLevel(const MobImage<float>& source, MobImage<float>& scratch, MobImage<float>& destination,
                      int octave, int level) const
{
    const double sigma = levelSigma(octave, level).first;
    // The kernel reaches kernelRadiusFactor sigmas to each side, rounded up, and at least one
    // pixel: a factor of 3 and a sigma of 2.263 give a radius of 7 and 15 taps.
    unsigned int radius = static_cast<unsigned int>(std::ceil(mParameters.kernelRadiusFactor * static_cast<float>(sigma)));
    if (radius == 0)
        radius = 1;
    const MobImage<float> kernel = MobImageSymmetricConvolver::gaussianKernel(2 * radius + 1, sigma);
    std::vector<float> half;
    MobImageSeparableBlur::foldKernel(kernel, half);
    MobImageSeparableBlur::blur(source, scratch, destination, half);
}

void Vivov::computeResponse(const MobImage<float>& level, MobImage<float>& response, int octave, int levelIndex) const
{
    // The 3 x 3 Laplacian (1 around, -8 in the middle) with clamped borders,
    // times the squared sigma: one pass per row. Each sum takes its nine
    // samples row by row, as the general convolver does, and a response of
    // exactly -1 stays undefined, unscaled.
    const unsigned int w = level.mWidth, h = level.mHeight;
    // A response of matching shape is written in place. detectLevels depends on this, because it
    // passes planes of its ring and then searches the ring itself.
    if (response.mWidth != w || response.mHeight != h || response.mDepth != level.mDepth ||
        response.mChannels != level.mChannels || !response.mData)
        response = MobImage<float>(w, h, level.mDepth, level.mChannels, -1.0f);
    response.mUndefinedValue = level.mUndefinedValue;
    if (!level.mData || w == 0 || h == 0)
        return;
    const double s = levelSigma(octave, levelIndex).second;
    const float factor = static_cast<float>(s * s);
    const unsigned int nc = level.mChannels;
    const std::size_t rowSize = static_cast<std::size_t>(w) * nc;
    const std::size_t planeSize = rowSize * h;
    const long rows = static_cast<long>(h) * static_cast<long>(level.mDepth);
#pragma omp parallel for schedule(static)
    // One loop runs over the rows of all planes, zy / h being the plane and zy % h the row. An
    // iteration writes its own output row and only reads the level, so the rows are independent.
    for (long zy = 0; zy < rows; ++zy) {
        const unsigned int z = static_cast<unsigned int>(zy / h), y = static_cast<unsigned int>(zy % h);
        const float* plane = level.mData + z * planeSize;
        const float* up = plane + static_cast<std::size_t>(y == 0 ? 0 : y - 1) * rowSize;
        const float* row = plane + static_cast<std::size_t>(y) * rowSize;
        const float* down = plane + static_cast<std::size_t>(y + 1 >= h ? h - 1 : y + 1) * rowSize;
        float* out = response.mData + z * planeSize + static_cast<std::size_t>(y) * rowSize;
        // The sum over the columns left, middle and right of the three rows.
        auto sum = [&](std::size_t left, std::size_t middle, std::size_t right) {
            float a = 0.0f;
            a += up[left];
            a += up[middle];
            a += up[right];
            a += row[left];
            a += -8.0f * row[middle];
            a += row[right];
            a += down[left];
            a += down[middle];
            a += down[right];
            return a != -1.0f ? a * factor : a;
        };
        auto clamped = [&](unsigned int x, unsigned int c) {
            return sum(static_cast<std::size_t>(x == 0 ? 0 : x - 1) * nc + c, static_cast<std::size_t>(x) * nc + c,
                       static_cast<std::size_t>(x + 1 >= w ? w - 1 : x + 1) * nc + c);
        };
        // Narrow or multichannel images take the clamped form for each sample. Otherwise just the
        // two border columns need clamping, and the inner loop runs without those tests to the
        // same result.
        if (w < 3 || nc != 1) {
            for (unsigned int x = 0; x < w; ++x)
                for (unsigned int c = 0; c < nc; ++c)
                    out[static_cast<std::size_t>(x) * nc + c] = clamped(x, c);
            continue;
        }
        out[0] = clamped(0, 0);
        for (std::size_t x = 1; x + 1 < w; ++x)
            out[x] = sum(x - 1, x, x + 1);
        out[w - 1] = clamped(w - 1, 0);
    }
}

MobImage<unsigned char> Vivov::findLocalMaxima(const MobImage<float>& ring, const MobImage<unsigned char>& mask,
                                               float sx, float sy, float threshold, int middle)
{
    MobImage<unsigned char> marks(ring.mWidth, ring.mHeight, 1, 1, 0);
    // The workers set ones and never clear a byte, so the whole image must start at zero.
    std::fill(marks.mData, marks.mData + marks.elementCount(), static_cast<unsigned char>(0));
    // Below 3 x 3 no pixel has all its neighbours, and the marks go back empty.
    if (ring.mHeight < 3 || ring.mWidth < 3)
        return marks;
    VeskCore::WorkerThreadPool pool;
    for (const auto& b : rowBlocks(1, ring.mHeight - 1))
        pool.add(new LocalMaximaFinderWorker(ring, mask, sx, sy, threshold, middle, marks, b.first, b.second));
    pool.run();
    return marks;
}

std::vector<VivovKeypoint*> Vivov::refineLocalMaxima(const MobImage<float>& ring, const MobImage<unsigned char>& marks,
                                                     int middle, int octave, int level) const
{
    // The workers hold a pointer to this local object, so the pool has to finish before the
    // records are returned. Ownership of the records goes to the caller with the list.
    VivovOutput output;
    if (ring.mHeight < 3 || ring.mWidth < 3)
        return output.records;
    VeskCore::WorkerThreadPool pool;
    for (const auto& b : rowBlocks(1, ring.mHeight - 1))
        pool.add(new LocalMaximaRefinerWorker(ring, marks, middle, octave, level, mParameters, &output, b.first,
                                              b.second));
    pool.run();
    return output.records;
}

// w and h are the halved sizes. The map is built from 2 * w rather than the true source width, so
// the scale stays exactly 2 for odd images too: 101 columns give w = 50 and a map for 100. The
// keypoint positions computed in refineExtremum rely on that factor.
MobImage<float> Vivov::octaveHalvingMap(unsigned int w, unsigned int h)
{
    return buildHomographyWarpMap(resizeHomography(2 * w, 2 * h, w, h), w, h);
}

void Vivov::select()
{
    std::sort(mKeypoints.begin(), mKeypoints.end(), VivovKeypoint::lessByResponse);
    // A negative limit counts as 0 and drops all keypoints. The surplus must be deleted before the
    // resize, which would discard the pointers without freeing the records.
    const std::size_t keep = static_cast<std::size_t>(std::max(0, mParameters.maxKeypoints));
    for (std::size_t i = keep; i < mKeypoints.size(); ++i)
        delete mKeypoints[i];
    if (mKeypoints.size() > keep)
        mKeypoints.resize(keep);
}

void Vivov::detect(const MobImage<float>& image, const VeskCore::BitArray2d& mask)
{
    detectLevels(image, mask, nullptr, nullptr);
}

void Vivov::detectReleasing(MobImage<float>& image, const VeskCore::BitArray2d& mask)
{
    detectLevels(image, mask, &image, nullptr);
}

void Vivov::detectDescribing(MobImage<float>& image, const VeskCore::BitArray2d& mask)
{
    std::vector<MobImage<float>> bases;
    detectLevels(image, mask, &image, &bases);
    describeFromBases(bases);
    // Tells the next computeDescriptors call that its work is done, since this path leaves no
    // stacks for it.
    mDescribed = true;
}

// The two optional pointers choose the mode. release names the source image, to be freed once the
// first blur has read it; bases, when given, receives the start levels of the octaves in place of
// full stacks. New keypoints are added to those already held, and select then applies the limit to
// all of them.
void Vivov::detectLevels(const MobImage<float>& image, const VeskCore::BitArray2d& mask, MobImage<float>* release,
                         std::vector<MobImage<float>>* bases)
{
    const VivovParameters& p = mParameters;
    const bool stacks = bases == nullptr;
    mStacks.assign(stacks ? static_cast<std::size_t>(std::max(0, p.octaveCount)) : 0u, MobImage<float>());
    if (!stacks)
        bases->assign(2 * static_cast<std::size_t>(std::max(0, p.octaveCount)), MobImage<float>());
    // Stays without data when no mask is given, which maskAllows takes as permission for all
    // pixels.
    MobImage<unsigned char> maskImage;
    if (mask.getWidth() != 0 && mask.getHeight() != 0) {
        maskImage = MobImage<unsigned char>(mask.getWidth(), mask.getHeight(), 1, 1, 0);
        for (unsigned int y = 0; y < mask.getHeight(); ++y)
            for (unsigned int x = 0; x < mask.getWidth(); ++x)
                maskImage.mData[static_cast<std::size_t>(y) * mask.getWidth() + x] = mask.get(x, y) ? 1 : 0;
    }
    unsigned int w = image.mWidth, h = image.mHeight;
    if (w == 0 || h == 0 || !image.mData)
        return;
    // Copied now, like w and h, because image may be released during the first octave while later
    // ones still need these values.
    const float undefined = image.mUndefinedValue;
    MobImage<float> carried0, carried1;
    for (int o = 0; o < p.octaveCount; ++o) {
        const bool last = o == p.octaveCount - 1;
        const int e = last ? p.lastOctaveLevels : p.levelsPerOctave;
        // The mask keeps its own size while the levels shrink, so the factor is renewed per
        // octave: a mask 1000 wide and a level 250 wide give 4.
        const float sx = maskImage.mData ? static_cast<float>(maskImage.mWidth) / static_cast<float>(w) : 1.0f;
        const float sy = maskImage.mData ? static_cast<float>(maskImage.mHeight) / static_cast<float>(h) : 1.0f;
        // Levels 0 to e - 1 are blurred straight into the octave's stack;
        // levels e and e + 1 (and -1 of the first octave, before level e
        // exists) live in two extra planes. Without stacks only the level
        // blurred from and the one blurred into are kept: level L lives in
        // plane L mod 2 of the extra planes, but levels 0 and 1 (only 0 in
        // the first octave) in bases, which keeps them for the descriptors.
        // The blur needs no scratch plane.
        MobImage<float> R(w, h, 3, 1, -1.0f);
        MobImage<float> stack, extra(w, h, 2, 1, undefined);
        const std::size_t b = 2 * static_cast<std::size_t>(o);
        if (stacks)
            stack = MobImage<float>(w, h, static_cast<unsigned int>(std::max(0, e)), 1, undefined);
        else if (o == 0)
            (*bases)[b] = MobImage<float>(w, h, 1, 1, undefined);
        else {
            (*bases)[b] = carried0;
            (*bases)[b + 1] = carried1;
        }
        auto level = [&](int L) {
            // Adding 2 keeps the remainder from going negative for L = -1, which lands in plane 1.
            // In the first octave level 1 uses that plane too, and may overwrite it because level
            // 0 has been computed by then.
            if (!stacks)
                return L == 0 || (L == 1 && o > 0) ? (*bases)[b + static_cast<std::size_t>(L)]
                                                   : extra.plane(static_cast<unsigned int>((L + 2) % 2));
            return L >= 0 && L < e ? stack.plane(static_cast<unsigned int>(L))
                                   : extra.plane(L == e + 1 ? 1u : 0u);
        };
        MobImage<float> scratch;
        std::vector<MobImage<float>> r = {R.plane(0), R.plane(1), R.plane(2)};
        MobImage<float> g0 = level(0), g1 = level(1);
        if (o == 0) {
            MobImage<float> input = level(-1);
            blurLevel(image, scratch, input, o, -1);
            if (release)
                release->release();
            blurLevel(input, scratch, g0, o, 0);
            blurLevel(g0, scratch, g1, o, 1);
        } else {
            // Without stacks the carried images already serve as levels 0 and 1 through bases, so
            // just the stacks need a copy.
            if (stacks) {
                std::copy(carried0.mData, carried0.mData + carried0.elementCount(), g0.mData);
                std::copy(carried1.mData, carried1.mData + carried1.elementCount(), g1.mData);
            }
            carried0 = MobImage<float>();
            carried1 = MobImage<float>();
        }
        computeResponse(g0, r[0], o, 0);
        computeResponse(g1, r[1], o, 1);
        // Level W completes the neighbourhood of level W - 1, so e levels of keypoints need blurs
        // up to e + 1. Its response replaces that of level W - 3: for W = 4 it goes into plane 1,
        // level 3 is the middle in plane 0, and level 2 lies in plane 2. The records are numbered
        // W - 2, from 0 to e - 1, which is also the level their descriptors are taken from.
        for (int W = 2; W <= e + 1; ++W) {
            MobImage<float> next = level(W);
            blurLevel(level(W - 1), scratch, next, o, W);
            computeResponse(next, r[static_cast<std::size_t>(W % 3)], o, W);
            const int middle = (W - 1) % 3;
            const MobImage<unsigned char> marks = findLocalMaxima(R, maskImage, sx, sy, p.contrastThreshold, middle);
            const std::vector<VivovKeypoint*> found = refineLocalMaxima(R, marks, middle, o, W - 2);
            mKeypoints.insert(mKeypoints.end(), found.begin(), found.end());
        }
        if (stacks)
            mStacks[static_cast<std::size_t>(o)] = stack;
        if (!last) {
            w /= 2;
            h /= 2;
            // An octave this small could hold no extremum. Dropping the unused stacks makes
            // computeDescriptors see just the octaves that were built; in the other mode the
            // remaining bases stay empty and are skipped.
            if (w < 3 || h < 3) {
                if (stacks)
                    mStacks.resize(static_cast<std::size_t>(o + 1));
                break;
            }
            R = MobImage<float>();
            const MobImage<float> map = octaveHalvingMap(w, h);
            // Levels e and e + 1 become levels 0 and 1 of the next octave. This fits the sigmas of
            // levelSigma when levelsPerOctave * levelStep is 1: with 2 levels and a step of 0.5,
            // level 2 has sigma 4.525, which halves to the 2.263 of level 0.
            carried0 = MobImageWarperLUT::warp(level(e), map, w, h, true);
            carried1 = MobImageWarperLUT::warp(level(e + 1), map, w, h, true);
        }
    }
    select();
}

} // namespace DozuViD

#include "DozuViD/MultiMatch/OrientedRampKernels.h"
#include "DozuViD/MultiMatch/Vivov/VivovInPlaceEdgeDescriptorWorker.h"
#include "VeskCore/Assert.h"

namespace DozuViD {

namespace {

// The ramp kernels of every descriptor pass, built once.
const MobImage<float>& rampKernels()
{
    static const MobImage<float> kernels = buildOrientedRampKernels(360);
    return kernels;
}

} // namespace

// Blurs the levels again with the same steps as detection and describes the records in batches,
// holding few planes at a time. The handles in bases are given up octave by octave, so the list is
// used up afterwards.
void Vivov::describeFromBases(std::vector<MobImage<float>>& bases)
{
    const VivovParameters& p = mParameters;
    const int octaves = static_cast<int>(bases.size() / 2);
    auto levels = [&p](int o) { return std::max(0, o == p.octaveCount - 1 ? p.lastOctaveLevels : p.levelsPerOctave); };
    // The records of each level.
    std::vector<std::vector<std::vector<VivovKeypoint*>>> records(static_cast<std::size_t>(octaves));
    for (int o = 0; o < octaves; ++o)
        records[static_cast<std::size_t>(o)].resize(static_cast<std::size_t>(levels(o)));
    for (VivovKeypoint* k : mKeypoints) {
        const int o = k->getOctave(), L = k->getLevel();
        // Records that already have an orientation are passed over, and the range checks keep the
        // subscripts valid for records from an earlier run with other octaves.
        if (k->getOrientationCount() == 0 && o >= 0 && o < octaves && L >= 0 && L < levels(o))
            records[static_cast<std::size_t>(o)][static_cast<std::size_t>(L)].push_back(k);
    }
    const MobImage<float>& kernels = rampKernels();
    MobImage<float> scratch;
    for (int o = 0; o < octaves; ++o) {
        MobImage<float> base0 = bases[2 * static_cast<std::size_t>(o)], base1 = bases[2 * static_cast<std::size_t>(o) + 1];
        bases[2 * static_cast<std::size_t>(o)].release();
        bases[2 * static_cast<std::size_t>(o) + 1].release();
        const std::vector<std::vector<VivovKeypoint*>>& here = records[static_cast<std::size_t>(o)];
        // Levels above the highest one with a record are never blurred.
        int top = static_cast<int>(here.size()) - 1;
        while (top >= 0 && here[static_cast<std::size_t>(top)].empty())
            --top;
        if (top < 0 || !base0.mData)
            continue;
        const unsigned int w = base0.mWidth, h = base0.mHeight;
        // Levels from 2 on in plane (L - 2) mod 4: with levels 0 and 1 as
        // many planes as detection held, and one descriptor pool for every
        // four levels blurred.
        MobImage<float> ring;
        if (top >= 2)
            ring = MobImage<float>(w, h, static_cast<unsigned int>(std::min(4, top - 1)), 1, base0.mUndefinedValue);
        // Captures by reference, so level(1) also finds the base1 that is created further down for
        // the first octave, where detection stored level 0 alone.
        auto level = [&](int L) {
            return L == 0 ? base0 : L == 1 ? base1 : ring.plane(static_cast<unsigned int>((L - 2) % 4));
        };
        int described = 0; // levels below are described
        auto describeUpTo = [&](int end) {
            // Records come level by level, their cost growing with the level.
            VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Dynamic);
            for (int L = described; L < end; ++L)
                for (VivovKeypoint* k : here[static_cast<std::size_t>(L)])
                    pool.add(new VivovInPlaceEdgeDescriptorWorker(level(L), kernels, k, p.matchingBreakup, L));
            pool.run();
            described = end;
        };
        if (!base1.mData && top >= 1) {
            base1 = MobImage<float>(w, h, 1, 1, base0.mUndefinedValue);
            blurLevel(base0, scratch, base1, o, 1);
        }
        for (int L = 2; L <= top; ++L) {
            // Level L overwrites the plane of level L - 4, so that level must be described first.
            // With top = 7, level 6 would replace level 2 in plane 0; levels 0 to 5 are described
            // before that, and level 7 then needs no further pass. Level 5, the source of level 6,
            // is still intact.
            if (L >= 6 && L - 4 >= described)
                describeUpTo(L);
            MobImage<float> next = level(L);
            blurLevel(level(L - 1), scratch, next, o, L);
        }
        // Describes what is left since the last batch, or all levels when the ring never wrapped.
        describeUpTo(top + 1);
    }
}

void Vivov::computeDescriptors()
{
    // The flag covers one call and is then reset, so a later detect followed by this method uses
    // its stacks as usual.
    if (mDescribed) {
        mDescribed = false;
        return;
    }
    VESK_CHECK(!mStacks.empty(), , "Warning: Keypoint not extracted or descriptors already computed");
    const MobImage<float>& kernels = rampKernels();
    VeskCore::WorkerThreadPool pool;
    for (VivovKeypoint* k : mKeypoints)
        if (k->getOrientationCount() == 0 && k->getOctave() >= 0 &&
            static_cast<std::size_t>(k->getOctave()) < mStacks.size())
            pool.add(new VivovInPlaceEdgeDescriptorWorker(mStacks[static_cast<std::size_t>(k->getOctave())], kernels, k,
                                                          mParameters.matchingBreakup));
    pool.run();
    // Frees the blurred levels, so descriptors can be computed once per detection; a second call
    // meets the check for empty stacks.
    mStacks.clear();
}

} // namespace DozuViD
