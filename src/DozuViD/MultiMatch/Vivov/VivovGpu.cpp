// The device form of the detector: the same steps as Vivov::detect with the
// Gaussian levels, responses and the extremum test on the device; the
// stacks, a mirror of the responses and the marks come back to the host,
// where the refiner runs.
#include "DozuViD/MultiMatch/Vivov/Vivov.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DozuViD/MultiMatch/Vivov/LocalMaximaFinderWorker.h"
#include "MobCuda/MobCuda.h"
#include "MobCuda/MobCudaImageOperations.h"
#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImageSeparableBlur.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "MobCuda/MobImageWarperLUT.h"

namespace DozuViD {

namespace Device = Platform::Device;

namespace {

// The three response planes of the extremum kernel.
Device::TextureReference imageTex0, imageTex1, imageTex2;

// Point filtering with unnormalised coordinates makes a fetch at whole pixel coordinates return
// that stored pixel, without blending. The texture refers to the plane's own memory, so the plane
// has to outlive the binding.
void bindPlane(Device::TextureReference& texture, const MobDeviceImage<float>& plane)
{
    texture.normalized = false;
    texture.filterMode = Device::FilterMode::Point;
    std::size_t offset = 0;
    MobCuda::checkError(Device::bindTexture2D(&offset, &texture, plane.mData, &texture.channelDesc, plane.mWidth,
                                              plane.mHeight, plane.mPitch));
}

// Each thread gathers the 3 x 3 windows of one pixel from the three bound planes and writes a 1 if
// the centre is an extremum. It never writes a 0, so marks must be cleared before the launch and
// the planes bound.
void FindLocalMaximaCudaKernelTexture(const Device::BlockContext& b, const MobDeviceImage<unsigned char>& mask,
                                      float sx, float sy, float threshold, const MobDeviceImage<unsigned char>& marks)
{
    const unsigned int w = marks.mWidth, h = marks.mHeight;
    b.threads([&](const Device::Dim3& t) {
        const unsigned int x = b.blockIdx.x * b.blockDim.x + t.x;
        const unsigned int y = b.blockIdx.y * b.blockDim.y + t.y;
        // The outermost pixels have no full 3 x 3 window. The same test drops threads of the last
        // blocks that lie beyond the image: with w = 100 only x from 1 to 98 goes on.
        if (x < 1 || y < 1 || x + 1 >= w || y + 1 >= h)
            return;
        if (!LocalMaximaFinderWorker::maskAllows(mask.mData, mask.mWidth, mask.mHeight, mask.mPitch, sx, sy, x, y))
            return;
        // Windows are stored row by row, so entry 4 is the pixel itself. Window 1 is the plane
        // under test, windows 0 and 2 the levels before and after it.
        float windows[3][9];
        const Device::TextureReference* textures[3] = {&imageTex0, &imageTex1, &imageTex2};
        for (int p = 0; p < 3; ++p)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    windows[p][(dy + 1) * 3 + dx + 1] = Device::tex2D<float>(
                        *textures[p], static_cast<float>(static_cast<int>(x) + dx), static_cast<float>(static_cast<int>(y) + dy));
        if (LocalMaximaFinderWorker::isExtremum27(windows[0], windows[1], windows[2], threshold))
            marks.pixel(x, y)[0] = 1;
    });
}

MobDeviceImage<float> upload(const MobImage<float>& host) { return MobDeviceImage<float>(host, false); }

// Drops the device pitch: the destination receives mHeight rows packed without gaps and must have
// room for mWidth * mHeight floats.
void download(const MobDeviceImage<float>& plane, float* destination)
{
    const std::size_t row = static_cast<std::size_t>(plane.mWidth) * sizeof(float);
    MobCuda::checkError(Device::memcpy2D(destination, row, plane.mData, plane.mPitch, row, plane.mHeight,
                                         Device::CopyKind::DeviceToHost));
}

} // namespace

// Separable blur in two launches, rows from source into scratch, then columns from scratch into
// destination. Scratch must not share memory with source, and both targets need at least the size
// of source.
void Vivov::blurLevelGpu(const MobDeviceImage<float>& source, MobDeviceImage<float>& scratch,
                         MobDeviceImage<float>& destination, int octave, int level) const
{
    const double sigma = levelSigma(octave, level).first;
    // The kernel reaches kernelRadiusFactor sigmas, rounded up: a factor of 3 and sigma 1.2 give
    // ceil(3.6) = 4 and so 9 taps. The floor of 1 below keeps at least the direct neighbours in
    // the kernel.
    unsigned int radius = static_cast<unsigned int>(std::ceil(mParameters.kernelRadiusFactor * static_cast<float>(sigma)));
    if (radius == 0)
        radius = 1;
    const MobImage<float> kernel = MobImageSymmetricConvolver::gaussianKernel(2 * radius + 1, sigma);
    std::vector<float> half;
    MobImageSeparableBlur::foldKernel(kernel, half);
    const MobImage<float> taps(half.data(), static_cast<unsigned int>(half.size()), 1, 1, 1, true, -1.0f);
    const MobDeviceImage<float> deviceTaps = upload(taps);
    const int r = static_cast<int>(half.size()) - 1;
    const unsigned int w = source.mWidth, h = source.mHeight;
    const Device::Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 32, 16);
    const Device::Dim3 grid = MobCuda::gridSize(w, h, block);
    const float* k = deviceTaps.mData;
    MobCuda::launchAndSynchronize("SeparableRowKernel", grid, block, 0, [&](const Device::BlockContext& b) {
        b.threads([&](const Device::Dim3& t) {
            const unsigned int x = b.blockIdx.x * b.blockDim.x + t.x, y = b.blockIdx.y * b.blockDim.y + t.y;
            if (x < w && y < h)
                scratch.pixel(x, y)[0] = MobImageSeparableBlur::sampleRow(source.pixel(0, y), static_cast<int>(w),
                                                                          static_cast<int>(x), k, r);
        });
    });
    // A column sample reads scratch rows that other blocks wrote, so the row pass has to be
    // complete before this launch.
    MobCuda::launchAndSynchronize("SeparableColumnKernel", grid, block, 0, [&](const Device::BlockContext& b) {
        b.threads([&](const Device::Dim3& t) {
            const unsigned int x = b.blockIdx.x * b.blockDim.x + t.x, y = b.blockIdx.y * b.blockDim.y + t.y;
            if (x < w && y < h)
                destination.pixel(x, y)[0] = MobImageSeparableBlur::sampleColumn(
                    scratch.mData, scratch.pitchElements(), static_cast<int>(h), static_cast<int>(x),
                    static_cast<int>(y), k, r);
        });
    });
}

// The eight neighbours count 1 and the centre -8, which sums to zero: a flat area answers 0, and a
// single pixel 1 above a flat surrounding answers -8 before scaling.
void Vivov::computeResponseGpu(const MobDeviceImage<float>& level, MobDeviceImage<float>& response, int octave,
                               int levelIndex) const
{
    MobImage<float> laplacian(3, 3, 1, 1, -1.0f);
    for (int i = 0; i < 9; ++i)
        laplacian.mData[i] = i == 4 ? -8.0f : 1.0f;
    MobCuda::convolve(level, upload(laplacian), response, false);
    response.mUndefinedValue = -1.0f;
    const double s = levelSigma(octave, levelIndex).second;
    // Derivatives shrink as the blur grows. The factor of squared absolute sigma makes up for it,
    // so that responses of neighbouring levels can be compared with each other and with one
    // threshold.
    MobCuda::scale(response, static_cast<float>(s * s));
}

// The ring is cyclic: the level before the middle plane is at (middle + 2) % 3 and the one after
// at (middle + 1) % 3. For middle = 0 the order is planes 2, 0, 1. The three texture references
// are shared by all calls, so calls must not overlap.
MobDeviceImage<unsigned char> Vivov::findLocalMaximaGpu(const MobDeviceImage<float>& ring,
                                                       const MobDeviceImage<unsigned char>& mask, float sx, float sy,
                                                       float threshold, int middle)
{
    const unsigned int w = ring.mWidth, h = ring.mHeight;
    const Device::Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    // Rounds up generously. With blocks of 1024, a width of 1000 gives one block and 1023 already
    // gives two; the threads of a surplus block leave at the kernel's border test.
    const Device::Dim3 grid((block.x + w + 1) / block.x, (block.y + h + 1) / block.y, 1);
    MobDeviceImage<unsigned char> marks(w, h, 1, 1, 0, true);
    MobCuda::checkError(Device::memset2D(marks.mData, marks.mPitch, 0, w, h));
    bindPlane(imageTex0, ring.plane(static_cast<unsigned int>((middle + 2) % 3)));
    bindPlane(imageTex1, ring.plane(static_cast<unsigned int>(middle % 3)));
    bindPlane(imageTex2, ring.plane(static_cast<unsigned int>((middle + 1) % 3)));
    MobCuda::launchKernel("FindLocalMaximaCudaKernelTexture", grid, block, 0, [&](const Device::BlockContext& b) {
        FindLocalMaximaCudaKernelTexture(b, mask, sx, sy, threshold, marks);
    });
    Device::unbindTexture(&imageTex0);
    Device::unbindTexture(&imageTex1);
    Device::unbindTexture(&imageTex2);
    MobCuda::synchronize();
    return marks;
}

// Each octave runs a ring of three Gaussian and three response planes, where level L lives in
// plane L % 3. Records gather over the octaves and are thinned once at the end. An empty image
// returns early with octaveCount empty stacks and no selection.
void Vivov::detectGpu(const MobDeviceImage<float>& image, const VeskCore::BitArray2d& mask)
{
    const VivovParameters& p = mParameters;
    mStacks.assign(static_cast<std::size_t>(std::max(0, p.octaveCount)), MobImage<float>());
    MobDeviceImage<unsigned char> maskDevice;
    if (mask.getWidth() != 0 && mask.getHeight() != 0) {
        MobImage<unsigned char> maskImage(mask.getWidth(), mask.getHeight(), 1, 1, 0);
        for (unsigned int y = 0; y < mask.getHeight(); ++y)
            for (unsigned int x = 0; x < mask.getWidth(); ++x)
                maskImage.mData[static_cast<std::size_t>(y) * mask.getWidth() + x] = mask.get(x, y) ? 1 : 0;
        maskDevice = MobDeviceImage<unsigned char>(maskImage, true);
    }
    unsigned int w = image.mWidth, h = image.mHeight;
    if (w == 0 || h == 0 || !image.mData)
        return;
    MobDeviceImage<float> carried0, carried1;
    for (int o = 0; o < p.octaveCount; ++o) {
        const bool last = o == p.octaveCount - 1;
        const int e = last ? p.lastOctaveLevels : p.levelsPerOctave;
        // The mask keeps its own size in every octave, and these factors lead from octave pixels
        // to mask pixels: a mask 640 wide over an octave 320 wide gives sx = 2.
        const float sx = maskDevice.mData ? static_cast<float>(maskDevice.mWidth) / static_cast<float>(w) : 1.0f;
        const float sy = maskDevice.mData ? static_cast<float>(maskDevice.mHeight) / static_cast<float>(h) : 1.0f;
        MobDeviceImage<float> G(w, h, 4, 1, image.mUndefinedValue, true);
        MobDeviceImage<float> R(w, h, 3, 1, -1.0f, true);
        MobImage<float> mirror(w, h, 3, 1, -1.0f);
        MobImage<float> stack(w, h, static_cast<unsigned int>(std::max(0, e)), 1, image.mUndefinedValue);
        // The planes are views: the levels and responses are written through g and r, while the
        // extremum search is given R as a whole. Plane 3 of G serves only as the blur's scratch.
        std::vector<MobDeviceImage<float>> g = {G.plane(0), G.plane(1), G.plane(2)};
        MobDeviceImage<float> scratch = G.plane(3);
        std::vector<MobDeviceImage<float>> r = {R.plane(0), R.plane(1), R.plane(2)};
        if (o == 0) {
            // Level -1 is the starting blur of the input and sits in plane 2 only until level 2
            // overwrites it. Levels 0 and 1 then take planes 0 and 1, as the loop expects.
            blurLevelGpu(image, scratch, g[2], o, -1);
            blurLevelGpu(g[2], scratch, g[0], o, 0);
            blurLevelGpu(g[0], scratch, g[1], o, 1);
        } else {
            // Later octaves start from the two halved levels carried over from the previous
            // octave, which become levels 0 and 1 here without another blur.
            const std::size_t row = static_cast<std::size_t>(w) * sizeof(float);
            MobCuda::checkError(Device::memcpy2D(g[0].mData, g[0].mPitch, carried0.mData, carried0.mPitch, row, h,
                                                 Device::CopyKind::DeviceToDevice));
            MobCuda::checkError(Device::memcpy2D(g[1].mData, g[1].mPitch, carried1.mData, carried1.mPitch, row, h,
                                                 Device::CopyKind::DeviceToDevice));
        }
        computeResponseGpu(g[0], r[0], o, 0);
        computeResponseGpu(g[1], r[1], o, 1);
        const std::size_t plane = static_cast<std::size_t>(w) * h;
        download(r[0], mirror.mData);
        download(r[1], mirror.mData + plane);
        // On entry the planes hold levels W - 2 and W - 1, and level W replaces W - 3. With e = 3,
        // W runs from 2 to 4: levels 0 to 2 go to the stack, and the extrema of response levels 1
        // to 3 are tested.
        for (int W = 2; W <= e + 1; ++W) {
            download(g[static_cast<std::size_t>((W - 2) % 3)], stack.mData + static_cast<std::size_t>(W - 2) * plane);
            blurLevelGpu(g[static_cast<std::size_t>((W - 1) % 3)], scratch, g[static_cast<std::size_t>(W % 3)], o, W);
            computeResponseGpu(g[static_cast<std::size_t>(W % 3)], r[static_cast<std::size_t>(W % 3)], o, W);
            // The mirror follows the ring plane for plane, so that middle means the same to the
            // device search and to the host refiner. It has to be updated before refining.
            download(r[static_cast<std::size_t>(W % 3)], mirror.mData + static_cast<std::size_t>(W % 3) * plane);
            // A level can be tested only once its successor exists. At W = 4 the newest level is
            // in plane 1, the middle one in plane 0 and the one before in plane 2.
            const int middle = (W - 1) % 3;
            const MobDeviceImage<unsigned char> marksDevice =
                findLocalMaximaGpu(R, maskDevice, sx, sy, p.contrastThreshold, middle);
            MobImage<unsigned char> marks(w, h, 1, 1, 0);
            MobCuda::checkError(Device::memcpy2D(marks.mData, w, marksDevice.mData, marksDevice.mPitch, w, h,
                                                 Device::CopyKind::DeviceToHost));
            // The number passed on is W - 2, which runs from 0 to e - 1 like the planes of the
            // stack.
            const std::vector<VivovKeypoint*> found = refineLocalMaxima(mirror, marks, middle, o, W - 2);
            mKeypoints.insert(mKeypoints.end(), found.begin(), found.end());
        }
        mStacks[static_cast<std::size_t>(o)] = stack;
        if (!last) {
            w /= 2;
            h /= 2;
            // Below 3 pixels no 3 x 3 window fits, so the octaves end here and the unused stack
            // entries are cut off. An octave of 5 x 5 halves to 2 x 2 and stops.
            if (w < 3 || h < 3) {
                mStacks.resize(static_cast<std::size_t>(o + 1));
                break;
            }
            const MobImage<float> map = octaveHalvingMap(w, h);
            const MobDeviceImage<float> table = upload(map);
            // After the loop planes e % 3 and (e + 1) % 3 hold levels e and e + 1. They must be
            // halved now, since G ends with this pass.
            carried0 = MobImageWarperLUT::warp(g[static_cast<std::size_t>(e % 3)], table, w, h, true);
            carried1 = MobImageWarperLUT::warp(g[static_cast<std::size_t>((e + 1) % 3)], table, w, h, true);
        }
    }
    // Runs after the last octave because the strongest records are chosen across all of them.
    select();
}

} // namespace DozuViD
