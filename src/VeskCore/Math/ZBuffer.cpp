/*
 * Rasterises triangles on the CPU into three parallel per-pixel arrays and answers point
 * visibility queries from the depths. Each triangle passes through drawTriangle, which projects it
 * and splits it at its tallest edge, then scan, which walks the rows between two edges, then
 * fillSpan, which runs the depth test. finishMesh closes every render call by updating the
 * tolerance and the mesh number. Queries read the depths and that tolerance, so meshes must be
 * rendered before isVisible can report occlusion.
 */
#include "VeskCore/Math/ZBuffer.h"

#include <algorithm>
#include <cmath>

#include "VeskCore/Assert.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/CvUtils.h"

namespace VeskCore {

namespace {

// scan steps from yA towards yB, so it needs yA <= yB; the depths move together with their ends.
ZBufferEdge makeEdge(int x0, int y0, double d0, int x1, int y1, double d1)
{
    // Lower row first; on one row the end given second comes first.
    if (y0 < y1)
        return {d0, d1, x0, y0, x1, y1};
    return {d1, d0, x1, y1, x0, y0};
}

} // namespace

ZBuffer::ZBuffer(const Eigen::MatrixXd& P, std::uint32_t width, std::uint32_t height)
    : mValid(P.rows() == 3 && P.cols() == 4 && width > 0 && height > 0), mP{}, mCentre(Eigen::Vector3d::Zero()),
      mAxis(Eigen::Vector3d::Zero()), mWidth(width), mHeight(height), mMeshCounter(0), mTolerance(0.0)
{
    VESK_ASSERT(mValid, "Wrong ZBuffer input!");
    if (P.rows() == 3 && P.cols() == 4) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                mP[4 * r + c] = P(r, c);
        Eigen::MatrixXd K, R;
        Eigen::VectorXd t;
        CvUtils::decomposeProjectionMatrix(P, K, R, t);
        if (R.rows() == 3 && R.cols() == 3 && t.size() == 3) {
            // The centre is the point that R X + t sends to zero. With the viewing axis it gives
            // depths that do not depend on the scale of P.
            mCentre = -R.transpose() * t;
            mAxis = R.row(2).transpose();
        } else {
            mValid = false;
        }
    }
    // Widening before the multiplication keeps large image sizes from wrapping in 32 bits.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    mDepth.resize(pixels);
    mTriangle.resize(pixels);
    mMesh.resize(pixels);
    clear();
}

ZBuffer::~ZBuffer() = default;

void ZBuffer::clear()
{
    // The empty depth is the largest finite double, so any ordinary depth wins against it in
    // fillSpan.
    std::fill(mDepth.begin(), mDepth.end(), kEmptyDepth);
    std::fill(mTriangle.begin(), mTriangle.end(), kEmptyTriangle);
    std::fill(mMesh.begin(), mMesh.end(), kEmptyMesh);
    mMeshCounter = 0;
    mTolerance = 0.0;
}

void ZBuffer::renderMesh(const Eigen::MatrixXd& vertices, const Eigen::VectorXi& indices, const Eigen::MatrixXf& normals,
                         bool cull)
{
    const Eigen::Index count = indices.size();
    VESK_CHECK(vertices.rows() == 3 && vertices.cols() >= 1 && count % 3 == 0 && normals.rows() == 3 &&
                   normals.cols() == count / 3,
               , "Wrong ZBuffer input!");
    const std::uint32_t triangles = static_cast<std::uint32_t>(count / 3);
    const Eigen::Index n = vertices.cols();
    for (std::uint32_t i = 0; i < triangles; ++i) {
        Eigen::Vector3d corners[3];
        bool inRange = true;
        for (int k = 0; k < 3; ++k) {
            // Once one index is out of range the flag stays false, and only this triangle is
            // skipped; the numbering of the others does not shift.
            const int v = indices(3 * static_cast<Eigen::Index>(i) + k);
            inRange = inRange && v >= 0 && v < n;
            if (inRange)
                corners[k] = vertices.col(v);
        }
        if (inRange)
            drawTriangle(corners, normals.col(i), static_cast<std::int32_t>(i), cull);
    }
    finishMesh();
}

void ZBuffer::renderMesh(const Mesh& mesh, bool cull)
{
    VESK_CHECK(mesh.has_face_normals(), , "Wrong ZBuffer input!");
    for (auto f : mesh.faces()) {
        // Faces must be triangles, as there is room for three corners.
        Eigen::Vector3d corners[3];
        int k = 0;
        for (auto v : mesh.fv_range(f)) {
            const Mesh::Point& p = mesh.point(v);
            corners[k++] = Eigen::Vector3d(p[0], p[1], p[2]);
        }
        const Mesh::Normal& n = mesh.normal(f);
        drawTriangle(corners, Eigen::Vector3f(n[0], n[1], n[2]), f.idx(), cull);
    }
    finishMesh();
}

void ZBuffer::finishMesh()
{
    // The scan covers the whole buffer, so the range includes earlier meshes that are still
    // visible since the last clear.
    double lo = kEmptyDepth, hi = 0.0;
    for (double d : mDepth)
        if (d != kEmptyDepth) {
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    // Depths from 10 to 60 give a tolerance of 1. With nothing drawn, hi - lo is negative and the
    // tolerance becomes 0.
    mTolerance = 0.02 * std::max(0.0, hi - lo);
    VESK_ASSERT(mMeshCounter != 255, "Mesh index overflow!");
    ++mMeshCounter;
}

void ZBuffer::drawTriangle(const Eigen::Vector3d corners[3], const Eigen::Vector3f& normal, std::int32_t triangle, bool cull)
{
    if (!mValid)
        return;
    const double* p = mP;
    // The third row of P points along the viewing direction, so a positive product means that the
    // face looks away from the camera.
    if (cull && normal.cast<double>().dot(Eigen::Vector3d(p[8], p[9], p[10])) > 0.0)
        return;
    double a[3], b[3], depth[3];
    int x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d& X = corners[k];
        const double w = p[8] * X.x() + p[9] * X.y() + p[10] * X.z() + p[11];
        if (w < 0.0)
            return;
        a[k] = (p[0] * X.x() + p[1] * X.y() + p[2] * X.z() + p[3]) / w;
        b[k] = (p[4] * X.x() + p[5] * X.y() + p[6] * X.z() + p[7]) / w;
        // Half away from zero; NaN and infinities fail the tests.
        const double ra = std::round(a[k]), rb = std::round(b[k]);
        // One corner outside the image rejects the whole triangle; there is no clipping. This also
        // covers w = 0, where the divisions give no finite value.
        if (!(ra >= 0.0 && ra < mWidth && rb >= 0.0 && rb < mHeight))
            return;
        x[k] = static_cast<int>(ra);
        y[k] = static_cast<int>(rb);
    }
    // The sign of twice the projected area gives the winding, taken before rounding. Corners
    // (0,0), (1,0), (0,1) give 1 and are dropped; (0,0), (0,1), (1,0) give -1 and are drawn.
    if ((b[2] - b[0]) * (a[1] - a[0]) - (b[1] - b[0]) * (a[2] - a[0]) > 0.0)
        return;
    for (int k = 0; k < 3; ++k)
        depth[k] = (corners[k] - mCentre).dot(mAxis);

    const ZBufferEdge edges[3] = {makeEdge(x[0], y[0], depth[0], x[1], y[1], depth[1]),
                                  makeEdge(x[1], y[1], depth[1], x[2], y[2], depth[2]),
                                  makeEdge(x[2], y[2], depth[2], x[0], y[0], depth[0])};
    const int h0 = std::max(0, edges[0].yB - edges[0].yA);
    const int h1 = edges[1].yB - edges[1].yA;
    const int h2 = edges[2].yB - edges[2].yA;
    // The tallest edge spans all rows of the triangle, and the other two share them. For corner
    // rows 2, 5 and 9 the heights are 3, 4 and 7, so edge 2 is scanned against edge 0 and then
    // edge 1.
    const int longest = std::max(h0, h1) < h2 ? 2 : (h0 < h1 ? 1 : 0);
    scan(edges[longest], edges[(longest + 1) % 3], triangle);
    scan(edges[longest], edges[(longest + 2) % 3], triangle);
}

void ZBuffer::scan(const ZBufferEdge& L, const ZBufferEdge& S, std::int32_t triangle)
{
    // A level edge would divide by zero. Its row is still reached, as an end row of the other
    // short edge.
    if (L.yB == L.yA || S.yB == S.yA)
        return;
    const double stepL = 1.0 / (L.yB - L.yA), stepS = 1.0 / (S.yB - S.yA);
    // The long edge may begin above the short one, so its parameter starts partway. If L covers
    // rows 0 to 10 and S starts at row 4, tL starts at 0.4 and grows by 0.1 per row.
    double tL = static_cast<double>(S.yA - L.yA) / (L.yB - L.yA), tS = 0.0;
    for (int y = S.yA; y <= S.yB; ++y, tL += stepL, tS += stepS) {
        const int xL = static_cast<int>(std::trunc(tL * (L.xB - L.xA))) + L.xA;
        const int xS = static_cast<int>(std::trunc(tS * (S.xB - S.xA))) + S.xA;
        const double dL = L.depthA + tL * (L.depthB - L.depthA);
        const double dS = S.depthA + tS * (S.depthB - S.depthA);
        if (xL <= xS)
            fillSpan({dL, dS, xL, xS}, y, triangle);
        else
            fillSpan({dS, dL, xS, xL}, y, triangle);
    }
}

void ZBuffer::fillSpan(const ZBufferSpan& span, int row, std::int32_t triangle)
{
    // A span of a single column draws nothing, which also keeps the step below finite.
    if (span.xA == span.xB || row < 0 || row >= static_cast<int>(mHeight))
        return;
    const double step = 1.0 / (span.xB - span.xA);
    double t = 0.0;
    for (int x = span.xA; x <= span.xB; ++x, t += step) {
        // Accumulated steps never leave the image.
        if (x < 0 || x >= static_cast<int>(mWidth))
            continue;
        const double d = span.depthA + t * (span.depthB - span.depthA);
        const std::size_t at = static_cast<std::size_t>(x) + static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(row);
        // The strict comparison lets the first surface drawn keep a pixel on equal depth. The
        // three arrays are written together so that they describe the same winner.
        if (mDepth[at] > d) {
            mDepth[at] = d;
            mTriangle[at] = triangle;
            mMesh[at] = mMeshCounter;
        }
    }
}

bool ZBuffer::isVisible(double x, double y, double z, int margin) const
{
    if (!mValid)
        return false;
    const double* p = mP;
    const double w = p[8] * x + p[9] * y + p[10] * z + p[11];
    if (w < 0.0)
        return false;
    // A negative margin would reach outside the buffers: it counts as 1.
    const int m = margin <= 0 ? 1 : margin;
    // Truncation picks the upper left of the four pixels around the projected position.
    const double col = std::trunc((p[0] * x + p[1] * y + p[2] * z + p[3]) / w);
    const double row = std::trunc((p[4] * x + p[5] * y + p[6] * z + p[7]) / w);
    // A margin of at least 1 keeps column + 1 and row + 1 inside the buffers: at width 640,
    // columns 1 to 638 pass. NaN fails the comparisons and counts as not visible.
    if (!(col >= m && row >= m && col < static_cast<double>(mWidth) - m && row < static_cast<double>(mHeight) - m))
        return false;
    const std::size_t c = static_cast<std::size_t>(col), r = static_cast<std::size_t>(row), W = mWidth;
    const auto at = [&](std::size_t cc, std::size_t rr) { return mDepth[cc + W * rr] + mTolerance; };
    // One pixel that is not clearly nearer is enough. An empty pixel holds the largest double, so
    // a point beside one counts as visible. Comparing w with stored depths needs a P whose third
    // row starts with a unit vector.
    if (w <= at(c, r) || w <= at(c + 1, r))
        return true;
    return !(w > at(c, r + 1) && w > at(c + 1, r + 1));
}

} // namespace VeskCore
