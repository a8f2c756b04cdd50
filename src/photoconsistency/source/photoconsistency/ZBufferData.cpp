#include "photoconsistency/ZBufferData.h"

#include <emmintrin.h>
#include <omp.h>

#include <cstddef>

#include "photoconsistency/internal/PhotoconsistencyImages.h"

using namespace PhotoconsistencyInternal;

namespace ZBufferData {

namespace {

// Record element (row, column) of a 4-wide camera record.
struct HostRecord {
    const MobImage<double>& r;
    double operator()(unsigned int row, unsigned int col) const { return r.mData[row * r.mWidth + col]; }
};
struct DeviceRecord {
    const MobDeviceImage<double>& r;
    double operator()(unsigned int row, unsigned int col) const { return r.row(row)[col]; }
};

// Vertices, triangles or pixels from which the host buffer's loops run on
// the threads.
constexpr std::ptrdiff_t kZBufferThreadsFrom = 4096;
// Faces ahead whose corners, and whose pixels, the rasteriser fetches.
constexpr unsigned int kCornersAhead = 16, kPixelsAhead = 8;

void atomicMin64(std::uint64_t* address, std::uint64_t value)
{
    std::uint64_t old = __atomic_load_n(address, __ATOMIC_RELAXED);
    while (value < old && !__atomic_compare_exchange_n(address, &old, value, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

// A vertex as the host rasteriser reads it: its image position and depth,
// and whether a face with it as a corner can cover pixels (drawnCorner).
struct Corner {
    float u, v, d;
    std::uint32_t drawn;
};

// rasterizeTriangle on the host: two pixels of a row at a time in SSE2
// lanes, each with the same operations as one pixel's, so the same tests
// and depths. Without branches on the tests: a pixel outside the face is
// put as the farthest value, which leaves the buffer as it is.
template <class Put>
void rasterizeTriangleLanes(const Corner& a, const Corner& b, const Corner& c, int f, int W, int H, Put&& put)
{
    TriangleSetup setup;
    if (!(a.drawn & b.drawn & c.drawn) || !setUpDrawnTriangle(a.u, a.v, b.u, b.v, c.u, c.v, f, W, H, setup))
        return;
    const double ax = setup.ax, ay = setup.ay, bx = setup.bx, by = setup.by, cx = setup.cx, cy = setup.cy;
    const double inverse = setup.inverse;
    const int t = setup.t, x0 = setup.x0, x1 = setup.x1, y0 = setup.y0, y1 = setup.y1;
    // The edge function ((y - py) (qx - px) - (qy - py) (x - px)) over the
    // area of the edges (b, c), (c, a) and (a, b).
    const __m128d inv = _mm_set1_pd(inverse), zero = _mm_setzero_pd();
    const __m128d pa = _mm_set1_pd(bx), pb = _mm_set1_pd(cx), pc = _mm_set1_pd(ax);
    const __m128d da = _mm_set1_pd(cy - by), db = _mm_set1_pd(ay - cy), dc = _mm_set1_pd(by - ay);
    const __m128d za = _mm_set1_pd(a.d), zb = _mm_set1_pd(b.d), zc = _mm_set1_pd(c.d);
    for (int y = y0; y <= y1; ++y) {
        const double yd = y;
        const double ra = (yd - by) * (cx - bx), rb = (yd - cy) * (ax - cx), rc = (yd - ay) * (bx - ax);
        const __m128d la = _mm_set1_pd(ra), lb = _mm_set1_pd(rb), lc = _mm_set1_pd(rc);
        // Pairs of pixels from x0; a row of odd width ends with the pair
        // (x1 - 1, x1), or (x1, x1) when one pixel wide: a pixel put twice
        // is put once.
        for (int x = x0; x <= x1; x += 2) {
            const int xl = x < x1 ? x : std::max(x0, x1 - 1), xr = std::min(xl + 1, x1);
            const __m128d X = _mm_set_pd(static_cast<double>(xr), static_cast<double>(xl));
            const __m128d wa = _mm_mul_pd(_mm_sub_pd(la, _mm_mul_pd(da, _mm_sub_pd(X, pa))), inv);
            const __m128d wb = _mm_mul_pd(_mm_sub_pd(lb, _mm_mul_pd(db, _mm_sub_pd(X, pb))), inv);
            const __m128d wc = _mm_mul_pd(_mm_sub_pd(lc, _mm_mul_pd(dc, _mm_sub_pd(X, pc))), inv);
            const __m128d outside =
                _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(wa, zero), _mm_cmplt_pd(wb, zero)), _mm_cmplt_pd(wc, zero));
            const std::uint64_t skip = static_cast<std::uint64_t>(_mm_movemask_pd(outside));
            const __m128d d = _mm_add_pd(_mm_add_pd(_mm_mul_pd(wa, za), _mm_mul_pd(wb, zb)), _mm_mul_pd(wc, zc));
            float depth[4];
            _mm_storeu_ps(depth, _mm_cvtpd_ps(d));
            put(xl, y, pack(depth[0], t) | (0 - (skip & 1)));
            put(xr, y, pack(depth[1], t) | (0 - (skip >> 1)));
        }
    }
}

} // namespace

Output computeZBuffer(Input input)
{
    MobImagePool::initialize();
    Output out;
    if (input.camera.empty() || input.camera.mHeight < 12 || input.camera.mWidth < 4)
        return out;
    const HostRecord rec{input.camera};
    const int W = static_cast<int>(rec(11, 0)), H = static_cast<int>(rec(11, 1));
    if (W <= 0 || H <= 0)
        return out;
    const unsigned int nv = input.vertices.empty() ? 0 : input.vertices.mWidth;
    const unsigned int nf = input.triangles.empty() ? 0 : input.triangles.mWidth;
    std::vector<Corner> corners(nv);
    // The faces reach no pixel outside the box of the vertices that the
    // rasteriser takes (in front of the camera, nearest pixel inside): only
    // that box is cleared, rasterised and unpacked.
    float minU = static_cast<float>(W), maxU = -1.0f, minV = static_cast<float>(H), maxV = -1.0f;
    // The loops below run on the threads for meshes of some size: each
    // vertex and pixel is written once, and a pixel keeps the least packed
    // depth whatever the triangles' order, so the buffer is the serial one.
#pragma omp parallel for schedule(static) if (static_cast<std::ptrdiff_t>(nv) > kZBufferThreadsFrom) \
    reduction(min : minU, minV) reduction(max : maxU, maxV)
    for (unsigned int j = 0; j < nv; ++j) {
        const float* v = input.vertices.mData;
        float p[4];
        projectVertex(rec, v[j], v[nv + j], v[2 * nv + j], p);
        corners[j] = {p[0], p[1], p[3], drawnCorner(p, W, H) ? ~0u : 0u};
        if (!(p[2] > 0 && p[0] >= -0.5f && p[0] < static_cast<float>(W) - 0.5f && p[1] >= -0.5f &&
              p[1] < static_cast<float>(H) - 0.5f))
            continue;
        minU = std::min(minU, p[0]);
        maxU = std::max(maxU, p[0]);
        minV = std::min(minV, p[1]);
        maxV = std::max(maxV, p[1]);
    }
    const int bx0 = std::max(0, static_cast<int>(std::ceil(static_cast<double>(minU))));
    const int bx1 = std::min(W - 1, static_cast<int>(std::floor(static_cast<double>(maxU))));
    const int by0 = std::max(0, static_cast<int>(std::ceil(static_cast<double>(minV))));
    const int by1 = std::min(H - 1, static_cast<int>(std::floor(static_cast<double>(maxV))));
    const bool reached = bx0 <= bx1 && by0 <= by1;
    MobImage<std::uint64_t> depthMap =
        MobImagePool::acquireHostImage(MobImageRequest<std::uint64_t>(W, H, 1, 1, 0, true, false), "");
    std::uint64_t* pixels = depthMap.mData;
    if (reached)
        for (int y = by0; y <= by1; ++y)
            std::fill(pixels + static_cast<std::size_t>(y) * W + bx0, pixels + static_cast<std::size_t>(y) * W + bx1 + 1,
                      emptyPixel());
    const int* t = input.triangles.mData;
    const unsigned int faces = reached ? nf : 0u;
    const std::uint32_t* ids = input.meshFaces && input.tableFaces ? input.meshFaces : nullptr;
    auto rasterize = [&](auto put) {
#pragma omp for schedule(dynamic, 256)
        for (unsigned int f = 0; f < faces; ++f) {
            // The corners of the face some faces ahead, and the pixels at
            // the corners of a nearer one, are fetched ahead of their use.
            if (f + kCornersAhead < faces)
                for (unsigned int k = 0; k < 3; ++k) {
                    const unsigned int j = static_cast<unsigned int>(t[k * nf + f + kCornersAhead]);
                    if (j < nv)
                        __builtin_prefetch(&corners[j]);
                }
            if (f + kPixelsAhead < faces)
                for (unsigned int k = 0; k < 3; ++k) {
                    const unsigned int j = static_cast<unsigned int>(t[k * nf + f + kPixelsAhead]);
                    if (j >= nv || !corners[j].drawn)
                        continue;
                    const Corner& p = corners[j];
                    __builtin_prefetch(pixels + static_cast<std::size_t>(std::max(0.0f, p.v)) * W +
                                           static_cast<std::size_t>(std::max(0.0f, p.u)),
                                       1);
                }
            const unsigned int a = t[f], b = t[nf + f], c = t[2 * nf + f];
            if (a >= nv || b >= nv || c >= nv)
                continue;
            const int id = ids ? static_cast<int>(ids[f]) : static_cast<int>(f);
            rasterizeTriangleLanes(corners[a], corners[b], corners[c], id, W, H, put);
        }
    };
#pragma omp parallel if (static_cast<std::ptrdiff_t>(faces) > kZBufferThreadsFrom)
    {
        // A team of one (also one nested in the caller's) writes without
        // the atomic exchange.
        if (omp_get_num_threads() == 1)
            rasterize([pixels, W](int x, int y, std::uint64_t packed) {
                std::uint64_t& p = pixels[static_cast<std::size_t>(y) * W + x];
                p = std::min(p, packed);
            });
        else
            rasterize([pixels, W](int x, int y, std::uint64_t packed) {
                atomicMin64(pixels + static_cast<std::size_t>(y) * W + x, packed);
            });
    }
    out.depth = MobImagePool::acquireHostImage(MobImageRequest<float>(W, H, 1, 1, -1.0f, true, false), "");
    out.index = MobImagePool::acquireHostImage(MobImageRequest<int>(W, H, 1, 1, -1, true, false), "");
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(W) * H;
    float* depth = out.depth.mData;
    int* index = out.index.mData;
    // No face reaches the pixels outside the box: -1 there.
    const int rows0 = reached ? by0 : 0, rows1 = reached ? by1 + 1 : 0;
    std::fill(depth, depth + static_cast<std::ptrdiff_t>(rows0) * W, -1.0f);
    std::fill(index, index + static_cast<std::ptrdiff_t>(rows0) * W, -1);
    std::fill(depth + static_cast<std::ptrdiff_t>(rows1) * W, depth + n, -1.0f);
    std::fill(index + static_cast<std::ptrdiff_t>(rows1) * W, index + n, -1);
    // The covered box: least and greatest row and column of a seen pixel.
    int rowMin = H, rowMax = -1, colMin = W, colMax = -1;
#pragma omp parallel for schedule(static) if (H > 64 && n > kZBufferThreadsFrom) \
    reduction(min : rowMin, colMin) reduction(max : rowMax, colMax)
    for (int y = rows0; y < rows1; ++y) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * W;
        std::fill(depth + row, depth + row + bx0, -1.0f);
        std::fill(index + row, index + row + bx0, -1);
        std::fill(depth + row + bx1 + 1, depth + row + W, -1.0f);
        std::fill(index + row + bx1 + 1, index + row + W, -1);
        int first = W, last = -1;
        for (int x = bx0; x <= bx1; ++x) {
            const std::ptrdiff_t i = row + x;
            unpack(pixels[i], depth[i], index[i]);
            if (ids && index[i] >= 0)
                index[i] = static_cast<int>(input.tableFaces[index[i]]);
            const bool seen = index[i] >= 0;
            first = std::min(first, seen ? x : W);
            last = seen ? x : last;
        }
        if (last >= 0) {
            rowMin = std::min(rowMin, y);
            rowMax = std::max(rowMax, y);
            colMin = std::min(colMin, first);
            colMax = std::max(colMax, last);
        }
    }
    out.covered = PixelRegion();
    if (rowMax >= 0)
        out.covered = {static_cast<unsigned int>(colMin), static_cast<unsigned int>(rowMin),
                       static_cast<unsigned int>(colMax) + 1, static_cast<unsigned int>(rowMax) + 1};
    return out;
}

DeviceOutput computeDeviceZBuffer(DeviceInput input)
{
    MobImagePool::initialize();
    DeviceOutput out;
    if (input.camera.empty() || input.camera.mHeight < 12 || input.camera.mWidth < 4)
        return out;
    const DeviceRecord rec{input.camera};
    const int W = static_cast<int>(rec(11, 0)), H = static_cast<int>(rec(11, 1));
    if (W <= 0 || H <= 0)
        return out;
    const unsigned int nv = input.vertices.empty() ? 0 : input.vertices.mWidth;
    const unsigned int nf = input.triangles.empty() ? 0 : input.triangles.mWidth;
    const int device = MobCuda::currentDevice();
    const MobCuda::Dim3 lin = MobCuda::linearBlockSize(device, 256);
    const MobCuda::Dim3 block = MobCuda::blockSize(device, 32, 32);
    MobDeviceImage<float> points = pooledDevice<float>(nv ? nv : 1, 4, 1, 1, -1.0f, false);
    const MobDeviceImage<float> vertices = input.vertices;
    const MobDeviceImage<int> triangles = input.triangles;
    if (nv > 0)
        MobCuda::launchAndSynchronize(
            "ZBufferStep1Kernel", MobCuda::Dim3(MobCuda::gridExtent(nv, lin.x), 1, 1), lin, 0,
            [&](const Device::BlockContext& b) {
                b.threads([&](const Device::Dim3& th) {
                    const unsigned int j = b.blockIdx.x * b.blockDim.x + th.x;
                    if (j >= nv)
                        return;
                    float p[4];
                    projectVertex(rec, vertices.row(0)[j], vertices.row(1)[j], vertices.row(2)[j], p);
                    for (unsigned int r = 0; r < 4; ++r)
                        points.row(r)[j] = p[r];
                });
            });
    MobDeviceImage<std::uint64_t> depthMap = pooledDevice<std::uint64_t>(W, H, 1, 1, 0, true);
    const std::uint64_t empty = emptyPixel();
    MobCuda::launchAndSynchronize("ZBufferClearKernel", MobCuda::gridSize(W, H, block), block, 0,
                                  [&](const Device::BlockContext& b) {
                                      b.threads([&](const Device::Dim3& th) {
                                          unsigned int x, y;
                                          if (pixelOf(b, th, W, H, x, y))
                                              depthMap.row(y)[x] = empty;
                                      });
                                  });
    if (nf > 0)
        MobCuda::launchAndSynchronize(
            "ZBufferStep2Kernel", MobCuda::Dim3(MobCuda::gridExtent(nf, lin.x), 1, 1), lin, 0,
            [&](const Device::BlockContext& b) {
                b.threads([&](const Device::Dim3& th) {
                    const unsigned int f = b.blockIdx.x * b.blockDim.x + th.x;
                    if (f >= nf)
                        return;
                    const unsigned int ia = triangles.row(0)[f], ib = triangles.row(1)[f], ic = triangles.row(2)[f];
                    if (ia >= nv || ib >= nv || ic >= nv)
                        return;
                    float pa[4], pb[4], pc[4];
                    for (unsigned int r = 0; r < 4; ++r) {
                        pa[r] = points.row(r)[ia];
                        pb[r] = points.row(r)[ib];
                        pc[r] = points.row(r)[ic];
                    }
                    rasterizeTriangle(pa, pb, pc, static_cast<int>(f), W, H,
                                      [&](int x, int y, std::uint64_t packed) {
                                          atomicMin64(depthMap.row(static_cast<unsigned int>(y)) + x, packed);
                                      });
                });
            });
    out.depth = pooledDevice<float>(W, H, 1, 1, -1.0f, true);
    out.index = pooledDevice<int>(W, H, 1, 1, -1, true);
    const MobDeviceImage<float> depth = out.depth;
    const MobDeviceImage<int> index = out.index;
    MobCuda::launchAndSynchronize("ZBufferStep3Kernel", MobCuda::gridSize(W, H, block), block, 0,
                                  [&](const Device::BlockContext& b) {
                                      b.threads([&](const Device::Dim3& th) {
                                          unsigned int x, y;
                                          if (pixelOf(b, th, W, H, x, y))
                                              unpack(depthMap.row(y)[x], depth.row(y)[x], index.row(y)[x]);
                                      });
                                  });
    out.covered = PixelRegion::whole(static_cast<unsigned int>(W), static_cast<unsigned int>(H));
    return out;
}

double computeCoverage(MobImage<int> index)
{
    if (index.empty() || index.mWidth == 0 || index.mHeight == 0)
        return 0.0;
    std::uint64_t covered = 0;
    for (unsigned int y = 0; y < index.mHeight; ++y)
        for (unsigned int x = 0; x < index.mWidth; ++x)
            covered += index.mData[index.index(x, y, 0, 0)] >= 0;
    return static_cast<double>(covered) / (static_cast<double>(index.mWidth) * index.mHeight);
}

} // namespace ZBufferData
