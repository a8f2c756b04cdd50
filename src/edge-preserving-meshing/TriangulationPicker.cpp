#include "edge-preserving-meshing/TriangulationPicker.h"

#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationHelper.h"

#include "VeskCore/Assert.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeskQuillon {

TriangulationPicker::TriangulationPicker(const Eigen::Matrix3Xd& positions, const Eigen::Matrix3Xd& cameraCentres,
                                         const TriangulationHelper& tables, const Triangulation& triangulation)
    : mEpsilon(kTiny), mPositions(positions), mCameras(cameraCentres), mTriangles(tables.getTriangles()),
      mNormals(tables.getNormals()),
      mVerticesToFaces(tables.getVerticesToFaces()), mLocalFaces(tables.getLocalFaces()), mTriangulation(triangulation)
{
    mValid = triangulation.getTetrahedraCount() > 0 && triangulation.getFacesCount() > 0 &&
             mLocalFaces.cols() == triangulation.getTetrahedraCount();
}

namespace {

// Bounds the rounding of a projected edge's area relative to the product of
// its corners' sizes (three roundings, generously).
constexpr double kAreaBound = 8.0 * std::numeric_limits<double>::epsilon();
// Below it the bound would lie in the subnormal range.
constexpr double kAreaFloor = 1e-280;

// a + b = s + e exactly.
inline void twoSum(double a, double b, double& s, double& e)
{
    s = a + b;
    const double v = s - a;
    e = (a - (s - v)) + (b - v);
}

// The sign of ax by - ay bx without rounding: the two products and their
// rounding errors (fma is exact) summed as a growing expansion whose
// largest nonzero component carries the sign.
int exactAreaSign(double ax, double ay, double bx, double by)
{
    const double p = ax * by, q = ay * bx;
    const double terms[4] = {std::fma(ax, by, -p), -std::fma(ay, bx, -q), p, -q};
    double expansion[4];
    int n = 0;
    for (double x : terms) {
        double carry = x;
        for (int i = 0; i < n; ++i) {
            double sum, error;
            twoSum(carry, expansion[i], sum, error);
            expansion[i] = error;
            carry = sum;
        }
        expansion[n++] = carry;
    }
    for (int i = n - 1; i >= 0; --i)
        if (expansion[i] != 0.0)
            return expansion[i] > 0.0 ? 1 : -1;
    return 0;
}

} // namespace

inline TriangulationPicker::Projected TriangulationPicker::project(int vertex) const
{
    const double* x = mPositions.data() + 3 * std::ptrdiff_t(vertex);
    const double u0 = x[0] - mP(0), u1 = x[1] - mP(1), u2 = x[2] - mP(2);
    const double px = u0 * mU(0) + u1 * mU(1) + u2 * mU(2), py = u0 * mV(0) + u1 * mV(1) + u2 * mV(2);
    return Projected{px, py, std::abs(px) + std::abs(py), vertex};
}

inline double TriangulationPicker::area(const Projected& a, const Projected& b)
{
    return a.x * b.y - a.y * b.x;
}

inline int TriangulationPicker::edgeSign(const Projected& a, const Projected& b)
{
    const double c = area(a, b);
    const double bound = kAreaBound * a.size * b.size + kAreaFloor;
    if (c > bound)
        return 1;
    if (c < -bound)
        return -1;
    return exactEdgeSign(a, b);
}

int TriangulationPicker::exactEdgeSign(const Projected& a, const Projected& b)
{
    if (const int exact = exactAreaSign(a.x, a.y, b.x, b.y))
        return exact;
    // On the line exactly: the line moved by (e, e^2) for an infinitely
    // small e decides, and for corners at one projected point their order.
    if (a.y != b.y)
        return b.y < a.y ? 1 : -1;
    if (a.x != b.x)
        return b.x > a.x ? 1 : -1;
    return a.vertex < b.vertex ? 1 : a.vertex > b.vertex ? -1 : 0;
}

double TriangulationPicker::crossingT(const Projected* corners, const int* signs) const
{
    // The crossing's barycentric weights are the areas the origin cuts off,
    // of the sign the edges agree on; rounding may leave one of the wrong
    // sign or all of them zero near an edge or a corner.
    const double sign = signs[0];
    double w[3] = {sign * area(corners[1], corners[2]), sign * area(corners[2], corners[0]),
                   sign * area(corners[0], corners[1])};
    for (double& x : w)
        x = std::max(x, 0.0);
    double sum = w[0] + w[1] + w[2];
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        w[0] = w[1] = w[2] = 1.0;
        sum = 3.0;
    }
    const Eigen::Vector3d X = (w[0] * mPositions.col(corners[0].vertex) + w[1] * mPositions.col(corners[1].vertex) +
                               w[2] * mPositions.col(corners[2].vertex)) /
                              sum;
    return (X - mO).dot(mP - mO) * mInverseLength2;
}

bool TriangulationPicker::crossTriangle(const Projected* corners, double& t) const
{
    int signs[3] = {edgeSign(corners[1], corners[2]), edgeSign(corners[2], corners[0]), 0};
    if (signs[0] != signs[1])
        return false;
    signs[2] = edgeSign(corners[0], corners[1]);
    if (signs[1] != signs[2])
        return false;
    t = crossingT(corners, signs);
    return true;
}

void TriangulationPicker::prefetch(int vertex) const
{
    if (vertex < 0 || std::size_t(vertex) >= mVerticesToFaces.size())
        return;
    const IndexLists::List star = mVerticesToFaces[std::size_t(vertex)];
    for (const std::int32_t* f = star.begin(); f < star.end(); f += 16)
        __builtin_prefetch(f);
    __builtin_prefetch(mPositions.data() + 3 * std::ptrdiff_t(vertex));
}

int TriangulationPicker::intersectRay(int camera, int vertex, double extent)
{
    mPartial.clear();
    mResult.clear();
    VESK_CHECK(mValid, -1, "TriangulationPicker::intersectRay - Invalid triangulation.");
    VESK_CHECK(camera >= 0 && camera < mCameras.cols() && vertex >= 0 && vertex < mPositions.cols() && extent >= 0.0 &&
                   std::size_t(vertex) < mVerticesToFaces.size(),
               -1, "TriangulationPicker::intersectRay - Invalid input.");
    mCamera = camera;
    mVertex = vertex;
    mO = mCameras.col(camera);
    mP = mPositions.col(vertex);
    mExtent = extent;
    const Eigen::Vector3d D = mO - mP;
    const double length2 = D.squaredNorm();
    if (!(length2 > 0.0))
        return 0;
    mInverseLength2 = 1.0 / length2;
    const Eigen::Vector3d d = D / std::sqrt(length2);
    Eigen::Index axis = 0;
    d.cwiseAbs().minCoeff(&axis);
    mU = d.cross(Eigen::Vector3d::Unit(axis)).normalized();
    mV = d.cross(mU);

    // The faces through which the line leaves the vertex's star (the faces
    // opposite the vertex in its cells).
    const IndexLists::List star = mVerticesToFaces[std::size_t(vertex)];
    // The faces' corners lie apart in memory: all their loads at once.
    for (std::int32_t f : star)
        __builtin_prefetch(mTriangles.data() + 3 * std::ptrdiff_t(f));
    int starts[2] = {-1, -1};
    double startT[2] = {-1.0, -1.0};
    int count = 0;
    for (std::int32_t f : star) {
        const auto tri = mTriangles.col(f);
        if (tri(0) == vertex || tri(1) == vertex || tri(2) == vertex)
            continue;
        const Projected projected[3] = {project(tri(0)), project(tri(1)), project(tri(2))};
        double t = -1.0;
        if (crossTriangle(projected, t) && t >= 0.0) {
            if (count < 2) {
                starts[count] = f;
                startT[count] = t;
            }
            ++count;
        }
    }
    // Two starting faces that share an edge: the line runs through it.
    if (count == 2) {
        int shared = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                shared += mTriangles(a, starts[0]) == mTriangles(b, starts[1]);
        if (shared >= 2)
            count = 0;
    }
    if (count == 1 || count == 2) {
        for (int k = 0; k < count; ++k) {
            const int f = starts[k];
            const double t = startT[k];
            // The walk leaves the star's cell of the face.
            const Face& face = mTriangulation.getFace(f);
            int side = -1;
            for (int s = 0; s < face.getSideInfoCount() && side < 0; ++s) {
                const Tetrahedron& tet = mTriangulation.getTetrahedron(face.getTetrahedronIdx(s));
                if (tet[0] == vertex || tet[1] == vertex || tet[2] == vertex || tet[3] == vertex)
                    side = s;
            }
            if (side < 0) {
                VESK_FAIL("TriangulationPicker::intersectRay - Invalid face.");
                continue;
            }
            mPartial.push_back(Crossing{f, side, t, 1.0});
            if (t <= 1.0 + mExtent)
                walk(f, face.getTetrahedronIdx(side));
            updateResult();
        }
    }
    mTetrahedronMarks.clear();
    return count;
}

void TriangulationPicker::walk(int f, std::int32_t from)
{
    mLast.valid = false;
    const std::vector<Face>& faces = mTriangulation.getFaces();
    const std::vector<Tetrahedron>& tets = mTriangulation.getTetrahedra();
    for (;;) {
        const Face& face = faces[std::size_t(f)];
        if (face.getSideInfoCount() < 2)
            return;
        const int side = face.getTetrahedronIdx(0) == from ? 1 : 0;
        const std::int32_t to = face.getTetrahedronIdx(side);
        // The exit face's number is read once the corners are in: its load
        // need not wait for theirs.
        __builtin_prefetch(mLocalFaces.data() + 4 * std::ptrdiff_t(to));
        const Tetrahedron& tet = tets[std::size_t(to)];
        // The hull, the star again (only through rounding) or a cell seen
        // before (the walk would go round).
        if (tet.isInfinite() || tet[0] == mVertex || tet[1] == mVertex || tet[2] == mVertex || tet[3] == mVertex ||
            !mTetrahedronMarks.insert(to))
            return;
        double t = -1.0;
        const int g = exitFace(to, face.getTriangleIdx(side), t);
        if (g < 0 || !(t > 0.0))
            return;
        const Face& next = faces[std::size_t(g)];
        mPartial.push_back(Crossing{g, next.getTetrahedronIdx(0) == to ? 0 : 1, t, 1.0});
        if (t > 1.0 + mExtent)
            return;
        from = to;
        f = g;
    }
}

int TriangulationPicker::exitFace(std::int32_t tet, int entry, double& t)
{
    const Tetrahedron& T = mTriangulation.getTetrahedron(tet);
    // The next step reads the exit face: the three candidates load while
    // the new corner does.
    const Face* faces = mTriangulation.getFaces().data();
    for (int k = 0; k < 4; ++k)
        if (k != entry && mLocalFaces(k, tet) >= 0)
            __builtin_prefetch(faces + mLocalFaces(k, tet));
    // The corners of the entry face are the last cell's: their projections
    // and the signs of their edges are the same numbers again.
    int before[4] = {-1, -1, -1, -1};
    if (mLast.valid)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (mLast.q[j].vertex == T[i])
                    before[i] = j;
    Projected q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = before[i] >= 0 ? mLast.q[before[i]] : project(T[i]);
    // Each edge's sign once, for both faces it bounds.
    int signs[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            signs[i][j] = before[i] >= 0 && before[j] >= 0 ? mLast.signs[before[i]][before[j]] : edgeSign(q[i], q[j]);
            signs[j][i] = -signs[i][j];
        }
    for (int i = 0; i < 4; ++i) {
        mLast.q[i] = q[i];
        for (int j = 0; j < 4; ++j)
            mLast.signs[i][j] = signs[i][j];
    }
    mLast.valid = true;
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* c = Tetrahedron::kCorners[k];
        const int s[3] = {signs[c[1]][c[2]], signs[c[2]][c[0]], signs[c[0]][c[1]]};
        if (k == entry || s[0] != s[1] || s[1] != s[2] || s[0] == 0)
            continue;
        // The signs are exact: the line leaves through this face alone.
        const Projected corners[3] = {q[c[0]], q[c[1]], q[c[2]]};
        t = crossingT(corners, s);
        return mLocalFaces(k, tet);
    }
    return -1;
}

void TriangulationPicker::updateResult()
{
    VESK_CHECK(!mPartial.empty(), , "TriangulationPicker::updateResult - Invalid partial result.");
    Eigen::Vector3d direction = mNormals.col(mPartial.front().face);
    if (mPartial.front().side == 1)
        direction = -direction;
    const auto nonDecreasing = [this] {
        for (std::size_t k = 1; k < mPartial.size(); ++k)
            mPartial[k].t = std::max(mPartial[k].t, mPartial[k - 1].t);
    };
    if (direction.dot(mO - mP) > 0.0) {
        // The walk went towards the camera.
        for (Crossing& c : mPartial)
            c.side = 1 - c.side;
        std::reverse(mPartial.begin(), mPartial.end());
        nonDecreasing();
        for (Crossing& c : mPartial)
            c.t = std::min(c.t, 1.0 - mEpsilon);
        mResult.insert(mResult.begin(), mPartial.begin(), mPartial.end());
    } else {
        nonDecreasing();
        for (Crossing& c : mPartial)
            c.t = std::max(c.t, 1.0 + mEpsilon);
        mResult.insert(mResult.end(), mPartial.begin(), mPartial.end());
    }
    mPartial.clear();
}

} // namespace VeskQuillon
