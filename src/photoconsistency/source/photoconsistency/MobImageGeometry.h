#pragma once
// Per-pixel geometry shared by the CPU workers and the device kernels:
// projection through a camera record, barycentric weights, visibility in a
// depth map, bilinear sampling and the mesh-warp pixel.
//
// A camera record is a double image of 4 columns: rows 0-2 the projection
// matrix P, row 3 (fx, -, cx), row 4 (-, fy, cy), rows 6-8 the rotation,
// row 10 the centre, row 11 (width, height).
#include <cmath>

namespace MeshWarper {

template <class F>
struct Parameters {
    F scale = 0;
    F depthTolerance = 0;
    F cosMinPairAngle = 0;
    F cosMaxPairAngle = 0;
    F cosMaxViewAngle = 0;
};

} // namespace MeshWarper

namespace MobImageGeometry {

// The single-precision value of 1e-30, compared in double precision.
const double kTiny = static_cast<double>(1e-30f);

// rec(row, column) reads the record.
template <class Rec>
bool projectWithCameraRecord(const Rec& rec, const double X[3], double (*J)[3], double width, double height,
                             double& u, double& v)
{
    const double p0 = rec(0, 0) * X[0] + rec(0, 1) * X[1] + rec(0, 2) * X[2] + rec(0, 3);
    const double p1 = rec(1, 0) * X[0] + rec(1, 1) * X[1] + rec(1, 2) * X[2] + rec(1, 3);
    const double w = rec(2, 0) * X[0] + rec(2, 1) * X[1] + rec(2, 2) * X[2] + rec(2, 3);
    u = p0 / w;
    v = p1 / w;
    if (J) {
        for (int j = 0; j < 3; ++j) {
            J[0][j] = (rec(0, j) - u * rec(2, j)) / w;
            J[1][j] = (rec(1, j) - v * rec(2, j)) / w;
        }
    }
    if (w <= 0)
        return false;
    if (width == 0 || height == 0)
        return true;
    return 1 < u && u < width - 2 && 1 < v && v < height - 2;
}

// The terms of computeBarycentricCoordinates that depend on the corners a0,
// a1, a2 only, for the points of one face.
struct BarycentricFrame {
    double e1 = 0, e2 = 0, e3 = 0, e4 = 0, d = 0, x2 = 0, y2 = 0;
    bool degenerate = true;

    BarycentricFrame() = default;
    BarycentricFrame(const double a0[2], const double a1[2], const double a2[2])
        : e1(a1[1] - a2[1]), e2(a0[0] - a2[0]), e3(a0[1] - a2[1]), e4(a1[0] - a2[0]), d(e1 * e2 - e3 * e4),
          x2(a2[0]), y2(a2[1]), degenerate(std::fabs(d) < 1e-30)
    {
    }
    void coordinates(const double p[2], double& l1, double& l2) const
    {
        if (degenerate) {
            l1 = 1.0;
            l2 = 0.0;
            return;
        }
        l1 = (e1 * (p[0] - x2) - e4 * (p[1] - y2)) / d;
        l2 = (e2 * (p[1] - y2) - e3 * (p[0] - x2)) / d;
    }
};

inline void computeBarycentricCoordinates(const double a0[2], const double a1[2], const double a2[2],
                                          const double p[2], double& l1, double& l2)
{
    BarycentricFrame(a0, a1, a2).coordinates(p, l1, l2);
}

inline double roundHalfAway(double v) { return v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5); }

// depth(x, y) reads the map of width x height.
template <class Depth>
bool isVisibleInDepthMap(const Depth& depth, unsigned int width, unsigned int height, double u, double v, double d,
                         double tolerance, int radius)
{
    const double cu = roundHalfAway(u), cv = roundHalfAway(v);
    if (!(std::fabs(cu) < 1e9 && std::fabs(cv) < 1e9))
        return false;
    const long iu = static_cast<long>(cu), iv = static_cast<long>(cv);
    for (long y = iv - radius; y <= iv + radius; ++y)
        for (long x = iu - radius; x <= iu + radius; ++x) {
            if (x < 0 || y < 0 || x >= static_cast<long>(width) || y >= static_cast<long>(height))
                continue;
            const double m = depth(static_cast<unsigned int>(x), static_cast<unsigned int>(y));
            if (m > 0 && d - tolerance <= m)
                return true;
        }
    return false;
}

// The pixels and weights of a bilinear sample at (x, y) of an image of
// width x height (not empty): (x, y) clamped into the image, x1 = x0 + 1
// only when the fraction fx is above 0, y1 likewise.
struct BilinearCorners {
    unsigned int x0, y0, x1, y1;
    float fx, fy;
};
inline BilinearCorners bilinearCorners(unsigned int width, unsigned int height, float x, float y)
{
    x = x < 0.0f ? 0.0f : (x > static_cast<float>(width - 1) ? static_cast<float>(width - 1) : x);
    y = y < 0.0f ? 0.0f : (y > static_cast<float>(height - 1) ? static_cast<float>(height - 1) : y);
    if (!(x >= 0.0f))
        x = 0.0f;
    if (!(y >= 0.0f))
        y = 0.0f;
    BilinearCorners c;
    c.x0 = static_cast<unsigned int>(x);
    c.y0 = static_cast<unsigned int>(y);
    c.fx = x - static_cast<float>(c.x0);
    c.fy = y - static_cast<float>(c.y0);
    c.x1 = c.fx > 0.0f && c.x0 + 1 < width ? c.x0 + 1 : c.x0;
    c.y1 = c.fy > 0.0f && c.y0 + 1 < height ? c.y0 + 1 : c.y0;
    return c;
}
// The sample from the values at (x0, y0), (x1, y0), (x0, y1) and (x1, y1).
inline float bilinearValue(float m, float o, float r, float t, float fx, float fy)
{
    return ((t + m - r - o) * fy + (o - m)) * fx + m + (r - m) * fy;
}

// get(x, y) reads the image of width x height.
template <class Get>
float sampleBilinear(const Get& get, unsigned int width, unsigned int height, float x, float y, bool honourUndefined,
                     float undefined)
{
    if (width == 0 || height == 0)
        return undefined;
    const BilinearCorners c = bilinearCorners(width, height, x, y);
    const float m = get(c.x0, c.y0), o = get(c.x1, c.y0), r = get(c.x0, c.y1), t = get(c.x1, c.y1);
    if (honourUndefined && (m == undefined || o == undefined || r == undefined || t == undefined))
        return undefined;
    return bilinearValue(m, o, r, t, c.fx, c.fy);
}

// The weights of barycentric coordinates (l1, l2), clamped into the face.
inline void clampedWeights(double l1, double l2, float out[3])
{
    double g = l1 < 0 ? 0 : (l1 > 1 ? 1 : l1);
    double l = l2 < 0 ? 0 : (l2 > 1 ? 1 : l2);
    double m = 1 - g - l;
    if (m < 0) {
        const double e = -m / 2;
        if (g < e) {
            g = 0;
            l = 1;
        } else if (l < e) {
            g = 1;
            l = 0;
        } else {
            g -= e;
            l -= e;
        }
        m = 0;
    }
    out[0] = static_cast<float>(g);
    out[1] = static_cast<float>(l);
    out[2] = static_cast<float>(m);
}

// Barycentric weights at pixel (x, y) of a face whose corners project to a.
inline void barycentricWeights(const double a[3][2], unsigned int x, unsigned int y, float out[3])
{
    const double p[2] = {static_cast<double>(x), static_cast<double>(y)};
    double l1, l2;
    computeBarycentricCoordinates(a[0], a[1], a[2], p, l1, l2);
    clampedWeights(l1, l2, out);
}

// Barycentric weights at pixel (x, y) of a face with the given corners;
// false when a corner does not project.
template <class Rec, class Vertex>
bool barycentricPixel(const Rec& rec, const Vertex& vertex, const int corners[3], unsigned int width,
                      unsigned int height, unsigned int x, unsigned int y, float out[3])
{
    double a[3][2];
    for (int j = 0; j < 3; ++j) {
        double X[3];
        for (int r = 0; r < 3; ++r)
            X[r] = vertex(corners[j], r);
        if (!projectWithCameraRecord(rec, X, nullptr, width, height, a[j][0], a[j][1]))
            return false;
    }
    barycentricWeights(a, x, y, out);
    return true;
}

// The readers a mesh-warp pixel needs. recA/recB(row, column); depthA,
// imageA(x, y); normalA, baryA(x, y, k); depthB(x, y) over its size;
// sampleB, sampleGX, sampleGY(u, v) the bilinear samples of the second
// photograph and its gradients.
template <class R>
void meshWarpPixel(const R& r, const MeshWarper::Parameters<double>& p, unsigned int x, unsigned int y,
                   float undefined, float out[4])
{
    out[1] = out[2] = out[3] = undefined;
    out[0] = r.imageA(x, y);
    const double Q = r.depthA(x, y);
    if (Q <= kTiny)
        return;
    const double fx = r.recA(3, 0), cx = r.recA(3, 2), fy = r.recA(4, 1), cy = r.recA(4, 2);
    const double c[3] = {(x - cx) * Q / fx, (y - cy) * Q / fy, Q};
    const double E1[3] = {r.recA(10, 0), r.recA(10, 1), r.recA(10, 2)};
    double X[3];
    for (int i = 0; i < 3; ++i)
        X[i] = r.recA(6, i) * c[0] + r.recA(7, i) * c[1] + r.recA(8, i) * c[2] + E1[i];
    // The projection into the second camera, with the one reciprocal of
    // its depth that the derivative below takes too.
    const double wB = static_cast<double>(static_cast<int>(r.recB(11, 0)));
    const double hB = static_cast<double>(static_cast<int>(r.recB(11, 1)));
    const double zB = r.recB(2, 0) * X[0] + r.recB(2, 1) * X[1] + r.recB(2, 2) * X[2] + r.recB(2, 3);
    if (!(zB > 0))
        return;
    const double iw = 1.0 / zB;
    const double u = (r.recB(0, 0) * X[0] + r.recB(0, 1) * X[1] + r.recB(0, 2) * X[2] + r.recB(0, 3)) * iw;
    const double v = (r.recB(1, 0) * X[0] + r.recB(1, 1) * X[1] + r.recB(1, 2) * X[2] + r.recB(1, 3)) * iw;
    if (wB != 0 && hB != 0 && !(1 < u && u < wB - 2 && 1 < v && v < hB - 2))
        return;
    const double E2[3] = {r.recB(10, 0), r.recB(10, 1), r.recB(10, 2)};
    const double V = (X[0] - E2[0]) * r.recB(8, 0) + (X[1] - E2[1]) * r.recB(8, 1) + (X[2] - E2[2]) * r.recB(8, 2);
    if (V <= kTiny)
        return;
    if (!isVisibleInDepthMap(r.depthB, r.depthBWidth, r.depthBHeight, u, v, V, p.depthTolerance, 1))
        return;
    const float fu = static_cast<float>(u), fv = static_cast<float>(v);
    const float s = r.sampleB(fu, fv);
    if (s > 1e10f)
        return;
    out[0] = s;
    double d1[3], d2[3];
    for (int i = 0; i < 3; ++i) {
        d1[i] = X[i] - E1[i];
        d2[i] = X[i] - E2[i];
    }
    const double n1 = d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2];
    const double n2 = d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2];
    if (n1 <= kTiny || n2 <= kTiny)
        return;
    const double i1 = 1.0 / std::sqrt(n1), i2 = 1.0 / std::sqrt(n2);
    for (int i = 0; i < 3; ++i) {
        d1[i] *= i1;
        d2[i] *= i2;
    }
    const double n[3] = {r.normalA(x, y, 0), r.normalA(x, y, 1), r.normalA(x, y, 2)};
    const double a1 = n[0] * d1[0] + n[1] * d1[1] + n[2] * d1[2];
    const double a2 = n[0] * d2[0] + n[1] * d2[1] + n[2] * d2[2];
    const double cc = d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2];
    if (!(a1 <= p.cosMaxViewAngle && a2 <= p.cosMaxViewAngle && cc <= p.cosMinPairAngle && cc >= p.cosMaxPairAngle))
        return;
    const float gx = r.sampleGX(fu, fv), gy = r.sampleGY(fu, fv);
    if (!(gx <= 1e10f && gy <= 1e10f))
        return;
    // The projection's derivative along the reference ray, only for the
    // pixels that pass the tests above.
    double j0 = 0.0, j1 = 0.0;
    for (int j = 0; j < 3; ++j) {
        j0 += (r.recB(0, j) - u * r.recB(2, j)) * d1[j];
        j1 += (r.recB(1, j) - v * r.recB(2, j)) * d1[j];
    }
    j0 *= iw;
    j1 *= iw;
    const double k = (j0 * gx + j1 * gy) * (p.scale / a1);
    for (int i = 0; i < 3; ++i)
        out[1 + i] = static_cast<float>(k * r.baryA(x, y, i));
}

} // namespace MobImageGeometry
