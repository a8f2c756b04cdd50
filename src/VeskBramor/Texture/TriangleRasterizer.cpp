/*
 * Scan-converts triangles and uses that to mark photograph masks and to carry photograph colours
 * into the atlas. Corners are rounded to pixels, and the rows between the longest edge and each of
 * the other two are filled through a callback. For colours, a homography from atlas to photograph
 * is fitted per triangle, and each covered texel is looked up in the source image. The weighted
 * colours are either added straight to the accumulator or collected as samples and added later by
 * addSamples. The caller's ProjectionWorkspace is overwritten by each triangle, so concurrent
 * calls need one each.
 */
#include "VeskBramor/Texture/TriangleRasterizer.h"

#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "DozuViD/Camera.h"

#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace VeskBramor {

namespace {

// Built by makeEdge so that ya <= yb, which the row loop and the length comparison rely on.
struct Edge {
    int xa, ya, xb, yb;
};

Edge makeEdge(int x0, int y0, int x1, int y1)
{
    if (y0 < y1)
        return {x0, y0, x1, y1};
    return {x1, y1, x0, y0};
}

// Fills the rows of S between S and L, so L must cover S's whole row range. Both end rows are
// included: the row where the two short edges meet is visited by both calls, and its pixels can
// reach the callback twice.
template <class Callback>
void scanEdgePair(const Edge& L, const Edge& S, Callback&& callback)
{
    // Avoids dividing by zero. The row of a flat short edge is still drawn, as an end row of the
    // other short edge.
    if (L.yb == L.ya || S.yb == S.ya)
        return;
    // Fraction along L at which S begins: with L on rows 10 to 30 and S starting at row 20, tL is
    // 0.5 and grows by 0.05 per row.
    double tL = static_cast<double>(S.ya - L.ya) / (L.yb - L.ya);
    const double stepL = 1.0 / (L.yb - L.ya);
    double tS = 0.0;
    const double stepS = 1.0 / (S.yb - S.ya);
    for (int y = S.ya; y <= S.yb; ++y) {
        const int xS = S.xa + static_cast<int>(std::trunc(tS * (S.xb - S.xa)));
        const int xL = L.xa + static_cast<int>(std::trunc(tL * (L.xb - L.xa)));
        const int lo = std::min(xS, xL), hi = std::max(xS, xL);
        // A row where both edges fall on the same pixel is skipped, so a very thin triangle may
        // produce no pixels here.
        if (lo < hi)
            for (int x = lo; x <= hi; ++x)
                callback(x, y);
        tL += stepL;
        tS += stepS;
    }
}

Eigen::Vector3d vertexPosition(const TextureVertex* v)
{
    const double* p = v->getPosition();
    return Eigen::Vector3d(p[0], p[1], p[2]);
}

// Pinhole projection without any test against the image bounds, like the UVs of TextureTriangle.
Eigen::Vector2d project(const Eigen::MatrixXd& P, const Eigen::Vector3d& X)
{
    const Eigen::Vector4d h(X.x(), X.y(), X.z(), 1.0);
    const double w = P.row(2).dot(h);
    return Eigen::Vector2d(P.row(0).dot(h) / w, P.row(1).dot(h) / w);
}

// Translation of the fourth point to the origin and scaling to a mean
// distance of sqrt 2.
Eigen::Matrix3d normalizing(const Eigen::Matrix<double, 3, 4>& points)
{
    const Eigen::Vector2d c = points.block<2, 1>(0, 3);
    double mean = 0.0;
    for (int i = 0; i < 4; ++i)
        mean += (points.block<2, 1>(0, i) - c).norm();
    // The fourth point is the origin and adds 0, yet it counts in the mean: three corners at
    // distance 4 give 12 / 4 = 3.
    mean /= 4.0;
    // Coinciding points would give a mean of 0; a scale of 1 avoids the division.
    const double s = mean > 0.0 ? std::sqrt(2.0) / mean : 1.0;
    Eigen::Matrix3d T;
    T << s, 0, -s * c.x(), 0, s, -s * c.y(), 0, 0, 1;
    return T;
}

// Whole coordinates are pixel centres: u = 2.25 takes 0.75 of column 2 and 0.25 of column 3.
// Positions outside the plane take the value at its edge.
float bilinear(const float* plane, int width, int height, float u, float v)
{
    u = std::min(std::max(u, 0.0f), static_cast<float>(width - 1));
    v = std::min(std::max(v, 0.0f), static_cast<float>(height - 1));
    const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = u - x0, fy = v - y0;
    const float* r0 = plane + static_cast<std::size_t>(y0) * width;
    const float* r1 = plane + static_cast<std::size_t>(y1) * width;
    return (r0[x0] * (1 - fx) + r0[x1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x1] * fx) * fy;
}

} // namespace

namespace {

template <class Corners, class Callback>
void rasterize(const Corners& corners, int width, int height, bool withCentroid, Callback&& callback)
{
    // With an empty image the clamp below would yield -1 as a coordinate.
    if (width <= 0 || height <= 0)
        return;
    int x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        // Corners are clamped, not clipped, so a triangle reaching outside is squeezed against the
        // border and the callback stays within the image.
        x[i] = std::min(std::max(static_cast<int>(std::round(corners(0, i))), 0), width - 1);
        y[i] = std::min(std::max(static_cast<int>(std::round(corners(1, i))), 0), height - 1);
    }
    const Edge e[3] = {makeEdge(x[0], y[0], x[1], y[1]), makeEdge(x[1], y[1], x[2], y[2]),
                       makeEdge(x[2], y[2], x[0], y[0])};
    // The edge spanning the most rows covers the rows of the other two together, as scanEdgePair
    // requires.
    int longest = 0;
    for (int i = 1; i < 3; ++i)
        if (e[i].yb - e[i].ya > e[longest].yb - e[longest].ya)
            longest = i;
    scanEdgePair(e[longest], e[(longest + 1) % 3], callback);
    scanEdgePair(e[longest], e[(longest + 2) % 3], callback);
    if (withCentroid) {
        // Guarantees at least one pixel for triangles too thin or flat to fill a row. The corners
        // are already clamped, so their centroid lies inside the image too.
        const float cx = (static_cast<float>(x[0]) + static_cast<float>(x[1]) + static_cast<float>(x[2])) / 3.0f;
        const float cy = (static_cast<float>(y[0]) + static_cast<float>(y[1]) + static_cast<float>(y[2])) / 3.0f;
        callback(static_cast<int>(cx + 0.5f), static_cast<int>(cy + 0.5f));
    }
}

} // namespace

void rasterizeTriangle(const Eigen::Ref<const Eigen::MatrixXd>& corners, int width, int height, bool withCentroid,
                       const PixelCallback& callback)
{
    rasterize(corners, width, height, withCentroid, callback);
}

// The mask is a scaled copy of the photograph's pixel grid: corners are projected at full size,
// then multiplied by scale. Bytes already set are kept.
void rasterizeTriangleMask(const TextureTriangle& triangle, const DozuViD::Camera& camera, ByteMask& mask,
                           double scale)
{
    const Eigen::MatrixXd& P = camera.getProjectionMatrix();
    Eigen::Matrix<double, 2, 3> corners;
    for (int i = 0; i < 3; ++i)
        corners.col(i) = project(P, vertexPosition(triangle.getVertex(i))) * scale;
    std::uint8_t* data = mask.data.data();
    const int width = mask.width;
    rasterize(corners, mask.width, mask.height, true, [data, width](int x, int y) {
        // Lets several threads mark the same mask at once. Relaxed order is enough, because each
        // write stores the same 1.
        __atomic_store_n(data + static_cast<std::size_t>(y) * width + x, static_cast<std::uint8_t>(1),
                         __ATOMIC_RELAXED);
    });
}

namespace {

// The weighted source colours of the atlas pixels a triangle covers in a
// W x H atlas, handed to sink(texel, weighted colour, weight).
template <class Sink>
void projectTriangle(const TextureTriangle& triangle, int W, int H, const DozuViD::Camera& camera,
                     const MobImage<float>& source, bool useScore, ProjectionWorkspace& ws, Sink&& sink)
{
    const Eigen::MatrixXd& P = camera.getProjectionMatrix();
    Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
    for (int i = 0; i < 3; ++i) {
        const double* uv = triangle.getVertex(i)->getUV();
        // No half-texel shift, matching the atlas convention that texel x lies at x / W.
        ws.atlasPoints(0, i) = W * uv[0];
        ws.atlasPoints(1, i) = H * uv[1];
        const Eigen::Vector3d X = vertexPosition(triangle.getVertex(i));
        centroid += X;
        ws.imagePoints.block<2, 1>(0, i) = project(P, X);
    }
    // Three pairs fix just an affine map. Pairing the atlas centroid with the projected model
    // centroid adds the perspective, since in the photograph that point is generally not the mean
    // of the projected corners.
    ws.atlasPoints.block<2, 1>(0, 3) = ws.atlasPoints.block<2, 3>(0, 0).rowwise().mean();
    ws.imagePoints.block<2, 1>(0, 3) = project(P, centroid / 3.0);
    ws.atlasPoints.row(2).setOnes();
    ws.imagePoints.row(2).setOnes();
    // A separate copy, so that moving the border corners below does not disturb the points the
    // homography is fitted to.
    ws.corners.topRows<2>() = ws.atlasPoints.topRows<2>();
    ws.corners.bottomRows<2>() = ws.imagePoints.topRows<2>();

    ws.atlasTransform = normalizing(ws.atlasPoints);
    ws.imageTransform = normalizing(ws.imagePoints);
    const Eigen::Matrix<double, 3, 4> a = ws.atlasTransform * ws.atlasPoints;
    const Eigen::Matrix<double, 3, 4> b = ws.imageTransform * ws.imagePoints;
    // The homography of the four pairs. With both sets centred on their
    // fourth point, H maps the origin to the origin, so H(2, 2) is not 0 and
    // can be fixed at 1: eight equations in the other eight entries (the
    // same null vector as the 12 x 9 cross-product system, up to scale).
    Eigen::Matrix<double, 8, 8> A;
    Eigen::Matrix<double, 8, 1> rhs;
    for (int i = 0; i < 4; ++i) {
        const double ax = a(0, i), ay = a(1, i), bx = b(0, i), by = b(1, i);
        // From bx * (h6 * ax + h7 * ay + 1) = h0 * ax + h1 * ay + h2, with the unknowns gathered
        // on the left; the next row does the same for by.
        A.row(2 * i) << ax, ay, 1, 0, 0, 0, -bx * ax, -bx * ay;
        A.row(2 * i + 1) << 0, 0, 0, ax, ay, 1, -by * ax, -by * ay;
        rhs(2 * i) = bx;
        rhs(2 * i + 1) = by;
    }
    const Eigen::FullPivLU<Eigen::Matrix<double, 8, 8>> lu(A);
    // A triangle that collapses to a line in the atlas or in the photograph gives no unique
    // solution and contributes no texels.
    if (!lu.isInvertible())
        return;
    const Eigen::Matrix<double, 8, 1> h = lu.solve(rhs);
    Eigen::Matrix3d Hn;
    Hn << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), 1.0;
    // Undoes both normalisations, so the matrix takes atlas texels directly to photograph pixels.
    ws.homography = ws.imageTransform.inverse() * Hn * ws.atlasTransform;

    // Stays 1 when the camera is not in the triangle's list. An entry with score 0, as
    // adoptReferenceCamera makes, yields zero colour and zero weight.
    float weight = 1.0f;
    if (useScore)
        for (const auto& entry : triangle.getCompatibleCameras())
            if (entry.first == &camera) {
                weight = entry.second;
                break;
            }

    const Eigen::Vector2d a3 = ws.corners.block<2, 1>(0, 3);
    for (int i = 0; i < 3; ++i)
        if (triangle.getVertex(i)->isBorder()) {
            // Pushes a border corner two texels away from the centroid so that colour runs past
            // the patch edge: an offset of (3, 4) has length 5 and grows by (1.2, 1.6).
            const Eigen::Vector2d d = ws.corners.block<2, 1>(0, i) - a3;
            const double len = d.norm();
            if (len > 0.0)
                ws.corners.block<2, 1>(0, i) += 2.0 * d / len;
        }

    const Eigen::Matrix3d G = ws.homography;
    const int sw = static_cast<int>(source.width()), sh = static_cast<int>(source.height());
    const std::size_t plane = static_cast<std::size_t>(sw) * sh;
    const float* src = source.data();
    const Eigen::Matrix<double, 2, 3> atlasCorners = ws.corners.block<2, 3>(0, 0);
    rasterize(atlasCorners, W, H, false, [&](int x, int y) {
        // Maps each texel back to the photograph, so the atlas gets no holes whatever the scale.
        // The source must have the pixel size the camera's projection matrix is made for.
        const double w = G(2, 0) * x + G(2, 1) * y + G(2, 2);
        const float u = static_cast<float>((G(0, 0) * x + G(0, 1) * y + G(0, 2)) / w);
        const float v = static_cast<float>((G(1, 0) * x + G(1, 1) * y + G(1, 2)) / w);
        float colour[3];
        for (int c = 0; c < 3; ++c)
            colour[c] = weight * bilinear(src + c * plane, sw, sh, u, v);
        sink(static_cast<std::size_t>(y) * W + x, colour, weight);
    });
}

} // namespace

// The accumulator needs four planes: three of weighted colour and one of summed weights, by which
// the colours can later be divided. The additions are plain, so threads must not share an
// accumulator without a lock.
void accumulateTriangle(const TextureTriangle& triangle, MobImage<float>& accumulator,
                        const DozuViD::Camera& camera, const MobImage<float>& source, bool useScore,
                        ProjectionWorkspace& ws)
{
    const int W = static_cast<int>(accumulator.width()), H = static_cast<int>(accumulator.height());
    const std::size_t atlasPlane = static_cast<std::size_t>(W) * H;
    float* acc = accumulator.data();
    projectTriangle(triangle, W, H, camera, source, useScore, ws,
                    [acc, atlasPlane](std::size_t at, const float* colour, float weight) {
                        for (int c = 0; c < 3; ++c)
                            acc[at + c * atlasPlane] += colour[c];
                        acc[at + 3 * atlasPlane] += weight;
                    });
}

// Appends to samples without clearing them. Width and height must equal those of the accumulator
// later passed to addSamples, because a texel is stored as y * width + x.
void sampleTriangle(const TextureTriangle& triangle, int width, int height, const DozuViD::Camera& camera,
                    const MobImage<float>& source, bool useScore, ProjectionWorkspace& ws,
                    std::vector<TexelSample>& samples)
{
    projectTriangle(triangle, width, height, camera, source, useScore, ws,
                    [&samples](std::size_t at, const float* colour, float weight) {
                        samples.push_back({at, {colour[0], colour[1], colour[2]}, weight});
                    });
}

// Adds the samples in their stored order, giving the same additions as accumulateTriangle while
// the sampling itself does not touch the accumulator.
void addSamples(MobImage<float>& accumulator, const std::vector<TexelSample>& samples)
{
    const std::size_t atlasPlane = static_cast<std::size_t>(accumulator.width()) * accumulator.height();
    float* acc = accumulator.data();
    for (const TexelSample& s : samples) {
        for (int c = 0; c < 3; ++c)
            acc[s.texel + c * atlasPlane] += s.colour[c];
        acc[s.texel + 3 * atlasPlane] += s.weight;
    }
}

} // namespace VeskBramor
