/*
 * Appends simple shapes to a PhotometricPly and measures the vertices it holds. Lines and
 * icosahedra are faces built on the indices of the vertices just added, so they can follow other
 * shapes in the same model; dotted lines and sphere points are vertices alone. The measures take
 * in every vertex present, whatever shape it came from, and return a default for a null or empty
 * model.
 */
#include "photoconsistency/PhotometricPlyShapes.h"

#include "VeskCore/Random.h"

#include <cmath>

PhotometricPly::Vertex PhotometricPlyShapes::centroid() const
{
    PhotometricPly::Vertex c;
    const std::size_t n = mPly ? mPly->vertexCount() : 0;
    if (n == 0)
        return c;
    // Sums in double, so that small coordinates are not lost against a large running total.
    double x = 0, y = 0, z = 0;
    for (std::size_t i = 0; i < n; ++i) {
        x += mPly->vertex(i).x;
        y += mPly->vertex(i).y;
        z += mPly->vertex(i).z;
    }
    c.x = static_cast<float>(x / n);
    c.y = static_cast<float>(y / n);
    c.z = static_cast<float>(z / n);
    return c;
}

// Twice the distance from the centroid to the farthest vertex, which can exceed the true extent:
// vertices at x = 0, 0 and 3 have their centroid at 1, the farthest lies 2 away, and the result is
// 4.
float PhotometricPlyShapes::diameter() const
{
    const std::size_t n = mPly ? mPly->vertexCount() : 0;
    if (n == 0)
        return 0.0f;
    const PhotometricPly::Vertex c = centroid();
    float largest = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const PhotometricPly::Vertex& v = mPly->vertex(i);
        const float d = std::sqrt((v.x - c.x) * (v.x - c.x) + (v.y - c.y) * (v.y - c.y) + (v.z - c.z) * (v.z - c.z));
        largest = d > largest ? d : largest;
    }
    return 2.0f * largest;
}

void PhotometricPlyShapes::addLine(const PhotometricPly::Vertex& a, const PhotometricPly::Vertex& b)
{
    // The line is a triangle whose third corner is b with 2^-22, about 2.4e-7, added on each axis;
    // it keeps the colour of b.
    const float e = std::ldexp(1.0f, -22);
    PhotometricPly::Vertex c = b;
    c.x += e;
    c.y += e;
    c.z += e;
    const int ia = mPly->addVertex(a);
    const int ib = mPly->addVertex(b);
    const int ic = mPly->addVertex(c);
    mPly->addFace(PhotometricPly::Face(ia, ib, ic));
}

int PhotometricPlyShapes::addDottedLine(const PhotometricPly::Vertex& a, const PhotometricPly::Vertex& b, int count)
{
    mPly->addVertex(a);
    int last = mPly->addVertex(b);
    if (count <= 0)
        return last;
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The negated test also stops a NaN length; a zero length would divide by zero below.
    if (!(length >= std::ldexp(1.0f, -22)))
        return 0;
    const float ux = dx / length, uy = dy / length, uz = dz / length;
    for (int i = 1; i <= count; ++i) {
        // The dots split the segment into count + 1 equal parts and leave out its ends: length 4
        // and count 3 give t = 1, 2 and 3.
        const float t = static_cast<float>(i) * length / static_cast<float>(count + 1);
        PhotometricPly::Vertex v(a.x + ux * t, a.y + uy * t, a.z + uz * t,
                                 static_cast<std::uint8_t>((a.red + b.red) / 2),
                                 static_cast<std::uint8_t>((a.green + b.green) / 2),
                                 static_cast<std::uint8_t>((a.blue + b.blue) / 2),
                                 static_cast<std::uint8_t>((a.alpha + b.alpha) / 2));
        last = mPly->addVertex(v);
    }
    return last;
}

void PhotometricPlyShapes::addSphere(const PhotometricPly::Vertex& centre, float r)
{
    const float phi = (std::sqrt(5.0f) + 1.0f) / 2.0f;
    // Each corner is offset by s on one axis and t = phi * s on another, so it lies s * sqrt(phi^2
    // + 1) = r from the centre. For r = 1, s is about 0.526 and t about 0.851.
    const float s = r / std::sqrt(phi * phi + 1.0f);
    const float t = phi * s;
    const float offsets[12][3] = {{-s, t, 0}, {s, t, 0},   {-s, -t, 0}, {s, -t, 0}, {0, -s, t},  {0, s, t},
                                  {0, -s, -t}, {0, s, -t}, {t, 0, -s},  {t, 0, s},  {-t, 0, -s}, {-t, 0, s}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9},  {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6},  {3, 6, 8},
                              {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    const int first = static_cast<int>(mPly->vertexCount());
    for (const auto& o : offsets) {
        PhotometricPly::Vertex v = centre;
        v.x += o[0];
        v.y += o[1];
        v.z += o[2];
        mPly->addVertex(v);
    }
    for (const auto& f : faces)
        mPly->addFace(PhotometricPly::Face(first + f[0], first + f[1], first + f[2]));
}

void PhotometricPlyShapes::addSpherePoints(const PhotometricPly::Vertex& centre, float r, int count)
{
    if (count <= 0)
        return;
    // The same pattern on every call: a fresh generator with seed 0.
    VeskCore::Random random(0);
    for (int i = 0; i < count; ++i) {
        const int p = random.next() % 2000, q = random.next() % 2000, w = random.next() % 2000;
        // Keeps every component of the direction away from zero, so length cannot be zero below. A
        // skipped draw is not repeated, so fewer than count points may be added.
        if (p == 1000 || q == 1000 || w == 1000)
            continue;
        const float dx = (p - 1000) / 100.0f, dy = (q - 1000) / 100.0f, dz = (w - 1000) / 100.0f;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        PhotometricPly::Vertex v = centre;
        v.x += dx / length * r;
        v.y += dy / length * r;
        v.z += dz / length * r;
        mPly->addVertex(v);
    }
}
