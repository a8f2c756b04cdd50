#pragma once
// Depth and triangle maps of a mesh seen by one camera: the records of the
// z-buffer, the arithmetic its host and device forms share (projection,
// rasterisation into packed 64-bit pixels, unpacking) and the two forms.
//
// A packed pixel holds the depth's float bits in its upper 32 bits and the
// triangle number in its lower 32 bits, so that the smaller unsigned value
// is the nearer surface (equal depths: the lower triangle, -1 last).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"

namespace ZBufferData {

template <template <class> class Image>
struct InputT {
    Image<int> triangles;  // face count x 3
    Image<float> vertices; // vertex count x 3
    Image<double> camera;  // 4 x 12 camera record
};

template <template <class> class Image>
struct OutputT {
    Image<float> depth; // W x H, -1 where no front-facing triangle is seen
    Image<int> index;   // W x H, -1 likewise
};

using Input = InputT<MobImage>;
using Output = OutputT<MobImage>;
using DeviceInput = InputT<MobDeviceImage>;
using DeviceOutput = OutputT<MobDeviceImage>;

inline std::uint64_t pack(float depth, int triangle)
{
    std::uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    return (static_cast<std::uint64_t>(bits) << 32) | static_cast<std::uint32_t>(triangle);
}
inline std::uint64_t emptyPixel() { return pack(1e20f, -1); }
inline void unpack(std::uint64_t packed, float& depth, int& index)
{
    index = static_cast<int>(static_cast<std::uint32_t>(packed & 0xffffffffu));
    if (index < 0) {
        depth = -1.0f;
        return;
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(packed >> 32);
    std::memcpy(&depth, &bits, 4);
}

// Projection of one vertex: (u, v, w, d); u = v = d = 0 behind the camera.
// rec(row, column) reads the camera record.
template <class Rec>
inline void projectVertex(const Rec& rec, double X, double Y, double Z, float out[4])
{
    const double w = rec(2, 0) * X + rec(2, 1) * Y + rec(2, 2) * Z + rec(2, 3);
    double u = 0, v = 0, d = 0;
    if (w > 0) {
        u = (rec(0, 0) * X + rec(0, 1) * Y + rec(0, 2) * Z + rec(0, 3)) / w;
        v = (rec(1, 0) * X + rec(1, 1) * Y + rec(1, 2) * Z + rec(1, 3)) / w;
        d = rec(8, 0) * (X - rec(10, 0)) + rec(8, 1) * (Y - rec(10, 1)) + rec(8, 2) * (Z - rec(10, 2));
    }
    out[0] = static_cast<float>(u);
    out[1] = static_cast<float>(v);
    out[2] = static_cast<float>(w);
    out[3] = static_cast<float>(d);
}

struct Edge {
    double depthUpper, depthLower;
    int xUpper, yUpper, xLower, yLower;
    int height() const { return yLower - yUpper; }
};

inline Edge makeEdge(const float* p, const float* q)
{
    // p -> q; upper end: smaller y, the second vertex on equal rows.
    const int xp = static_cast<int>(p[0]), yp = static_cast<int>(p[1]);
    const int xq = static_cast<int>(q[0]), yq = static_cast<int>(q[1]);
    if (yp < yq)
        return Edge{p[3], q[3], xp, yp, xq, yq};
    return Edge{q[3], p[3], xq, yq, xp, yp};
}

// Draws the rows of the short edge between it and the long edge; put(x, y,
// packed) keeps the smaller value.
template <class Put>
inline void fillSpan(const Edge& L, const Edge& S, int t, Put&& put)
{
    if (L.height() == 0 || S.height() == 0)
        return;
    const double stepL = 1.0 / L.height(), stepS = 1.0 / S.height();
    double p = (S.yUpper - L.yUpper) * stepL, q = 0.0;
    for (int y = S.yUpper; y <= S.yLower; ++y, p += stepL, q += stepS) {
        const int xL = L.xUpper + static_cast<int>(p * (L.xLower - L.xUpper));
        const double zL = L.depthUpper + p * (L.depthLower - L.depthUpper);
        const int xS = S.xUpper + static_cast<int>(q * (S.xLower - S.xUpper));
        const double zS = S.depthUpper + q * (S.depthLower - S.depthUpper);
        if (xL == xS)
            continue;
        const int left = xL < xS ? xL : xS, right = xL < xS ? xS : xL;
        const double zLeft = xL < xS ? zL : zS, zRight = xL < xS ? zS : zL;
        const double n = right - left;
        for (int x = left; x <= right; ++x) {
            const float z = static_cast<float>(zLeft + (x - left) / n * (zRight - zLeft));
            put(x, y, pack(z, t));
        }
    }
}

// One face: corners a, b, c read as projected points (u, v, w, d).
template <class Put>
inline void rasterizeTriangle(const float* a, const float* b, const float* c, int f, int W, int H, Put&& put)
{
    if (a[2] <= 0 || b[2] <= 0 || c[2] <= 0)
        return;
    for (const float* p : {a, b, c}) {
        // Truncated toward zero, the position must fall inside the image.
        if (!(p[0] > -1.0f && p[0] < static_cast<float>(W) && p[1] > -1.0f && p[1] < static_cast<float>(H)))
            return;
    }
    const Edge e[3] = {makeEdge(a, b), makeEdge(b, c), makeEdge(c, a)};
    int longest = 0;
    for (int i = 1; i < 3; ++i)
        if (e[i].height() > e[longest].height())
            longest = i;
    const double s = (double(c[1]) - a[1]) * (double(b[0]) - a[0]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
    const int t = s > 0 ? -1 : f;
    fillSpan(e[longest], e[(longest + 1) % 3], t, put);
    fillSpan(e[longest], e[(longest + 2) % 3], t, put);
}

// Host z-buffer.
Output computeZBuffer(Input input);
// Device z-buffer on the current device, the same arithmetic.
DeviceOutput computeDeviceZBuffer(DeviceInput input);
// Share of pixels whose triangle index is 0 or more; 0 for an empty image.
double computeCoverage(MobImage<int> index);

} // namespace ZBufferData

// The z-buffer forms as free functions, as the mesh and the pair step call them.
using ZBufferData::computeCoverage;
using ZBufferData::computeDeviceZBuffer;
using ZBufferData::computeZBuffer;
