#pragma once
// Depth and triangle maps of a mesh seen by one camera: the records of the
// z-buffer, the arithmetic its host and device forms share (projection,
// rasterisation into packed 64-bit pixels, unpacking) and the two forms.
//
// A packed pixel holds the depth's float bits in its upper 32 bits and the
// triangle number in its lower 32 bits, so that the smaller unsigned value
// is the nearer surface (equal depths: the lower triangle, -1 last).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "photoconsistency/PixelRegion.h"

namespace ZBufferData {

template <template <class> class Image>
struct InputT {
    Image<int> triangles;  // face count x 3
    Image<float> vertices; // vertex count x 3
    Image<double> camera;  // 4 x 12 camera record
    // Host form, tables in another order than the mesh's: the mesh face of
    // each triangle and the triangle of each mesh face. Equal depths keep
    // the lower mesh face, as in the mesh's order.
    const std::uint32_t* meshFaces = nullptr;
    const std::uint32_t* tableFaces = nullptr;
};

template <template <class> class Image>
struct OutputT {
    Image<float> depth; // W x H, -1 where no front-facing triangle is seen
    Image<int> index;   // W x H, -1 likewise
    // The bounding box of the pixels whose index is 0 or more (host form;
    // the device form gives the whole image, and so does a record made
    // without it).
    PixelRegion covered = PixelRegion::everything();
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

// The pixel box and winding of one face: corners a, b, c read as projected
// points (u, v, w, d). False when the face covers no pixel: a corner behind
// the camera, a corner's nearest pixel outside the image, no area.
struct TriangleSetup {
    double ax, ay, bx, by, cx, cy, inverse;
    int t, x0, x1, y0, y1;
};

// Whether a face with this projected point as a corner can cover pixels:
// not behind the camera, its nearest pixel inside the image.
inline bool drawnCorner(const float* p, int W, int H)
{
    return !(p[2] <= 0) && p[0] >= -0.5f && p[0] < static_cast<float>(W) - 0.5f && p[1] >= -0.5f &&
           p[1] < static_cast<float>(H) - 0.5f;
}

// The set-up of a face whose corners are drawn, from their image positions.
inline bool setUpDrawnTriangle(float ax, float ay, float bx, float by, float cx, float cy, int f, int W, int H,
                               TriangleSetup& s)
{
    s.ax = ax, s.ay = ay, s.bx = bx, s.by = by, s.cx = cx, s.cy = cy;
    const double area = (s.cy - s.ay) * (s.bx - s.ax) - (s.by - s.ay) * (s.cx - s.ax);
    if (area == 0)
        return false;
    s.t = area > 0 ? -1 : f;
    s.inverse = 1.0 / area;
    s.x0 = std::max(0, static_cast<int>(std::ceil(std::min({s.ax, s.bx, s.cx}))));
    s.x1 = std::min(W - 1, static_cast<int>(std::floor(std::max({s.ax, s.bx, s.cx}))));
    s.y0 = std::max(0, static_cast<int>(std::ceil(std::min({s.ay, s.by, s.cy}))));
    s.y1 = std::min(H - 1, static_cast<int>(std::floor(std::max({s.ay, s.by, s.cy}))));
    return true;
}

inline bool setUpTriangle(const float* a, const float* b, const float* c, int f, int W, int H, TriangleSetup& s)
{
    if (!drawnCorner(a, W, H) || !drawnCorner(b, W, H) || !drawnCorner(c, W, H))
        return false;
    return setUpDrawnTriangle(a[0], a[1], b[0], b[1], c[0], c[1], f, W, H, s);
}

// One face covers the pixels whose centres (integer positions) lie inside
// or on its projection, at the depth interpolated there; a face turned away
// covers them with -1.
template <class Put>
inline void rasterizeTriangle(const float* a, const float* b, const float* c, int f, int W, int H, Put&& put)
{
    TriangleSetup s;
    if (!setUpTriangle(a, b, c, f, W, H, s))
        return;
    const double ax = s.ax, ay = s.ay, bx = s.bx, by = s.by, cx = s.cx, cy = s.cy, inverse = s.inverse;
    // Edge functions of the pixel centre over the area: its barycentric
    // weights, none negative inside.
    auto edge = [inverse](double px, double py, double qx, double qy, double x, double y) {
        return ((y - py) * (qx - px) - (qy - py) * (x - px)) * inverse;
    };
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) {
            const double wa = edge(bx, by, cx, cy, x, y), wb = edge(cx, cy, ax, ay, x, y),
                         wc = edge(ax, ay, bx, by, x, y);
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            put(x, y, pack(static_cast<float>(wa * a[3] + wb * b[3] + wc * c[3]), s.t));
        }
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
