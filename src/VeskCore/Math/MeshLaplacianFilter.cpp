/*
 * Smooths triangle meshes by repeatedly averaging vertices with their direct neighbours. Two entry
 * points, one for the halfedge mesh and one for plain triangle arrays, reduce their connectivity
 * to the same flat arrays and pass them, with a copy of the positions, to one shared iteration
 * loop. What differs between them, how crease angles are measured and what follows an iteration,
 * goes in as callables. The connectivity is built once per run, so it has to stay fixed while the
 * loop runs.
 */
#include "VeskCore/Math/MeshLaplacianFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

namespace {

// The all_ ranges also visit elements marked as deleted, which the plain ranges skip. Any one of
// them is enough to make handle indices unusable as dense array indices.
bool anyDeleted(const Mesh& mesh)
{
    for (auto v : mesh.all_vertices())
        if (mesh.status(v).deleted())
            return true;
    for (auto e : mesh.all_edges())
        if (mesh.status(e).deleted())
            return true;
    for (auto f : mesh.all_faces())
        if (mesh.status(f).deleted())
            return true;
    return false;
}

// What Mesh::update_normals() sets, on every thread (no element is deleted).
void updateNormals(Mesh& mesh)
{
    if (!mesh.has_face_normals())
        return;
    const auto nf = static_cast<std::ptrdiff_t>(mesh.n_faces());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < nf; ++i) {
        const Mesh::FaceHandle f(static_cast<int>(i));
        mesh.set_normal(f, mesh.Mesh::PolyMesh::calc_face_normal(f));
    }
    // Vertex normals are built from the face normals, so the face loop has to be complete here;
    // the implicit barrier at its end ensures that.
    if (mesh.has_vertex_normals()) {
        const auto nv = static_cast<std::ptrdiff_t>(mesh.n_vertices());
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < nv; ++i) {
            const Mesh::VertexHandle v(static_cast<int>(i));
            mesh.set_normal(v, mesh.calc_vertex_normal(v));
        }
    }
    if (mesh.has_halfedge_normals())
        mesh.update_halfedge_normals();
}

// Entry i goes to the vertex with index i, so this holds only after deleted vertices have been
// collected. Each pass writes a different vertex, hence no locking.
void storePoints(Mesh& mesh, const std::vector<Mesh::Point>& points)
{
    const auto nv = static_cast<std::ptrdiff_t>(points.size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < nv; ++i)
        mesh.set_point(Mesh::VertexHandle(static_cast<int>(i)), points[static_cast<std::size_t>(i)]);
}

// The connectivity smoothing reads, built once per run: one-rings, the
// corners of every face and the vertices off the boundary.
struct Adjacency {
    // The neighbours of vertex i are ring[ringStart[i]] up to, but not including, ring[ringStart[i
    // + 1]], so ringStart has one entry more than there are vertices. Rings of 3 and 4 give the
    // starts 0, 3, 7.
    std::vector<std::uint32_t> ringStart, ring;
    std::vector<std::uint32_t> corners;
    // Bytes, not vector<bool>: threads write neighbouring entries at the same time, which packed
    // bits would not allow.
    std::vector<std::uint8_t> interior;
};

// The iterations on plain arrays. `angles(it, points, angle)` runs first in
// every iteration and fills the vertices' crease angles when `creases`.
template <class Angles>
float smooth(std::vector<Mesh::Point>& points, const Adjacency& adj, std::int32_t iterations, float theta,
             bool creases, Angles&& angles, const std::function<void(const std::vector<Mesh::Point>&)>& after)
{
    const std::size_t nv = points.size(), nf = adj.corners.size() / 3;
    const auto snv = static_cast<std::ptrdiff_t>(nv), snf = static_cast<std::ptrdiff_t>(nf);
    // New positions go to a second buffer, so every average reads only the previous iteration's
    // points and the result does not depend on vertex order or thread count.
    std::vector<Mesh::Point> next(nv);
    std::vector<float> angle(nv, 0.0f);
    std::vector<float> perimeter(nf);
    std::vector<std::uint8_t> candidate(nv);
    float meanPerimeter = 0.0f;
    for (std::int32_t it = 1; it <= iterations; ++it) {
        logLine("Iteration : ", it, " / ", iterations);
        angles(it, points, angle);
        // A face's perimeter: the lengths of its halfedges in circulator order.
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < snf; ++i) {
            const std::uint32_t* c = adj.corners.data() + 3 * i;
            float p = 0.0f;
            p += (points[c[0]] - points[c[2]]).norm();
            p += (points[c[1]] - points[c[0]]).norm();
            p += (points[c[2]] - points[c[1]]).norm();
            perimeter[static_cast<std::size_t>(i)] = p;
        }
        // Added serially and in double, so the mean, and with it the limit below, is the same for
        // any number of threads.
        double sum = 0.0;
        for (std::size_t f = 0; f < nf; ++f)
            sum += perimeter[f];
        meanPerimeter = nf ? static_cast<float>(sum / static_cast<double>(nf)) : 0.0f;

        // A vertex exactly at the limit still moves. Without creases the angles stay 0 and are not
        // consulted.
        for (std::size_t i = 0; i < nv; ++i)
            candidate[i] = adj.interior[i] && (!creases || angle[i] <= theta);
        // With a mean perimeter of 0.3, a face above 30 pins its three corners. No perimeter
        // exceeds the sum of all, so this can only take effect in meshes of more than about 100
        // faces.
        const float large = 100.0f * meanPerimeter;
        for (std::size_t f = 0; f < nf; ++f)
            if (perimeter[f] > large)
                for (int k = 0; k < 3; ++k)
                    candidate[adj.corners[3 * f + static_cast<std::size_t>(k)]] = 0;

#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t si = 0; si < snv; ++si) {
            const auto i = static_cast<std::size_t>(si);
            Mesh::Point p = points[i];
            if (candidate[i]) {
                // The count starts at 1 for the vertex itself, which also rules out a division by
                // zero. A vertex at height 5 with four neighbours at 0 moves to 5 / 5 = 1.
                int count = 1;
                for (std::uint32_t k = adj.ringStart[i]; k < adj.ringStart[i + 1]; ++k) {
                    p += points[adj.ring[k]];
                    ++count;
                }
                p /= static_cast<float>(count);
            }
            next[i] = p;
        }
        // After the swap `points` holds the new positions the callback must see; the old ones left
        // in `next` are fully overwritten in the next iteration.
        points.swap(next);
        if (after)
            after(points);
    }
    // Measured before the last averaging step, not on the final positions; 0 without faces.
    return meanPerimeter;
}

// acos never exceeds the float nearest pi: such a limit holds no vertex.
bool holdsCreases(float theta) { return theta < static_cast<float>(M_PI); }

} // namespace

// Only the address is kept, so the mesh must outlive the filter.
MeshLaplacianFilter::MeshLaplacianFilter(Mesh& mesh) : mMesh(&mesh), mMeanPerimeter(0.0f) {}

void MeshLaplacianFilter::apply(std::int32_t iterations, float featureAngle)
{
    Mesh& mesh = *mMesh;
    // Computed in double and rounded once, so 180 degrees gives exactly the float nearest pi,
    // which holdsCreases() takes as no limit.
    const float theta = static_cast<float>(static_cast<double>(featureAngle) * M_PI / 180.0);
    // Compacting makes handle indices run from 0 without gaps; all arrays below are indexed by
    // them, so the counts may only be read afterwards.
    if (anyDeleted(mesh))
        mesh.garbage_collection(true, true, true);
    requestMissingNormals(mesh);
    if (iterations < 1)
        return;

    const std::size_t nv = mesh.n_vertices(), nf = mesh.n_faces();
    const auto snv = static_cast<std::ptrdiff_t>(nv), snf = static_cast<std::ptrdiff_t>(nf);
    Adjacency adj;
    // Each vertex's count is stored one slot ahead, so that the running sum turns counts into
    // starts: counts 3, 4, 2 are stored as 0, 3, 4, 2 and become 0, 3, 7, 9.
    adj.ringStart.assign(nv + 1, 0);
    adj.interior.resize(nv);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < snv; ++i) {
        const Mesh::VertexHandle v(static_cast<int>(i));
        adj.interior[static_cast<std::size_t>(i)] = !mesh.is_boundary(v);
        std::uint32_t count = 0;
        for (auto u : mesh.vv_range(v)) {
            (void)u;
            ++count;
        }
        adj.ringStart[static_cast<std::size_t>(i) + 1] = count;
    }
    for (std::size_t i = 0; i < nv; ++i)
        adj.ringStart[i + 1] += adj.ringStart[i];
    adj.ring.resize(adj.ringStart[nv]);
    adj.corners.resize(3 * nf);
#pragma omp parallel
    {
#pragma omp for schedule(static) nowait
        // Every vertex fills its own range of the ring array. The face loop writes a different
        // array and needs nothing from this one, hence no wait between them.
        for (std::ptrdiff_t i = 0; i < snv; ++i) {
            std::uint32_t* out = adj.ring.data() + adj.ringStart[static_cast<std::size_t>(i)];
            for (auto u : mesh.vv_range(Mesh::VertexHandle(static_cast<int>(i))))
                *out++ = static_cast<std::uint32_t>(u.idx());
        }
#pragma omp for schedule(static)
        for (std::ptrdiff_t i = 0; i < snf; ++i) {
            std::uint32_t* out = adj.corners.data() + 3 * i;
            int k = 0;
            for (auto h : mesh.fh_range(Mesh::FaceHandle(static_cast<int>(i))))
                if (k < 3)
                    out[k++] = static_cast<std::uint32_t>(mesh.to_vertex_handle(h).idx());
        }
    }

    std::vector<Mesh::Point> points(nv);
    for (std::size_t i = 0; i < nv; ++i)
        points[i] = mesh.point(Mesh::VertexHandle(static_cast<int>(i)));
    const bool creases = holdsCreases(theta);
    // Without a crease limit the normals steer nothing, so they are refreshed only in the last
    // iteration, for the mesh the caller gets back. With a limit, each iteration needs them for
    // the current positions.
    const auto angles = [&](std::int32_t it, const std::vector<Mesh::Point>& current, std::vector<float>& angle) {
        if (!creases && it < iterations)
            return;
        storePoints(mesh, current);
        updateNormals(mesh);
        if (!creases)
            return;
#pragma omp parallel for schedule(static)
        // The angle is taken between the vertex normal and its faces' normals, not between two
        // faces. On a 90 degree fold with the vertex normal halfway, it is 45, so a limit of 50
        // lets the vertex move. The running maximum must stay the first argument of std::max,
        // which returns it when the comparison with NaN fails.
        for (std::ptrdiff_t i = 0; i < snv; ++i) {
            const Mesh::VertexHandle v(static_cast<int>(i));
            float largest = 0.0f;
            for (auto f : mesh.vf_range(v))
                largest = std::max(largest, std::acos(mesh.normal(v) | mesh.normal(f))); // NaN never raises it
            angle[static_cast<std::size_t>(i)] = largest;
        }
    };
    std::function<void(const std::vector<Mesh::Point>&)> after;
    // The callback sees the new positions with normals from before this averaging step. Positions
    // it changes are lost, since the loop continues from its own arrays.
    if (mIterationCallback)
        after = [&](const std::vector<Mesh::Point>& current) {
            storePoints(mesh, current);
            mIterationCallback();
        };
    mMeanPerimeter = smooth(points, adj, iterations, theta, creases, angles, after);
    // Needed even without a callback: what the angle step last stored were the positions before
    // the final averaging.
    storePoints(mesh, points);
}

// All checks come before the first write to `vertices`, so a false return leaves it untouched.
bool MeshLaplacianFilter::applyToTriangles(Eigen::MatrixXf& vertices, const std::uint32_t* triangles,
                                           std::size_t triangleCount, std::int32_t iterations, float featureAngle)
{
    // Keeps 32-bit offsets from overflowing: the largest, into ringOf, stays below 3 * nf + nv, at
    // most 3/8 + 1/4 = 5/8 of the range.
    constexpr std::size_t kMaxIndex = std::numeric_limits<std::uint32_t>::max();
    if (vertices.rows() != 3 || static_cast<std::size_t>(vertices.cols()) > kMaxIndex / 4 ||
        triangleCount > kMaxIndex / 8)
        return false;
    const auto nv = static_cast<std::size_t>(vertices.cols());
    const std::size_t nf = triangleCount;
    for (std::size_t k = 0; k < 3 * nf; k += 3) {
        const std::uint32_t a = triangles[k], b = triangles[k + 1], c = triangles[k + 2];
        if (a >= nv || b >= nv || c >= nv || a == b || b == c || a == c)
            return false;
    }
    // Faces around every vertex, in face order.
    std::vector<std::uint32_t> fanStart(nv + 1, 0), fan(3 * nf);
    for (std::size_t k = 0; k < 3 * nf; ++k)
        ++fanStart[triangles[k] + 1];
    for (std::size_t i = 0; i < nv; ++i)
        fanStart[i + 1] += fanStart[i];
    {
        // A separate cursor per vertex leaves fanStart intact. Corner k belongs to face k / 3, so
        // corner 7 enters face 2.
        std::vector<std::uint32_t> at(fanStart.begin(), fanStart.end() - 1);
        for (std::size_t k = 0; k < 3 * nf; ++k)
            fan[at[triangles[k]]++] = static_cast<std::uint32_t>(k / 3);
    }

    // A vertex's link (the edge opposite it in each of its faces) must be one
    // cycle (inside) or one path (on the boundary): then the halfedge mesh
    // holds these faces as they are and its one-ring is the link's vertices.
    Adjacency adj;
    adj.corners.assign(triangles, triangles + 3 * nf);
    adj.interior.assign(nv, 0);
    adj.ringStart.assign(nv + 1, 0);
    const auto snv = static_cast<std::ptrdiff_t>(nv);
    // Room for every vertex's link: one vertex more than faces on a path.
    std::vector<std::uint32_t> ringOf(3 * nf + nv);
    int manifold = 1;
#pragma omp parallel
    {
        std::vector<std::uint32_t> from, to;
#pragma omp for schedule(static) reduction(min : manifold)
        for (std::ptrdiff_t si = 0; si < snv; ++si) {
            const auto v = static_cast<std::uint32_t>(si);
            const std::uint32_t lo = fanStart[v], hi = fanStart[v + 1];
            from.clear();
            to.clear();
            for (std::uint32_t k = lo; k < hi; ++k) {
                const std::uint32_t* t = triangles + 3 * static_cast<std::size_t>(fan[k]);
                // The opposite edge keeps the triangle's orientation. For triangle (4, 7, 9) and v
                // = 7, j is 1 and the edge runs from 9 to 4.
                const int j = t[0] == v ? 0 : t[1] == v ? 1 : 2;
                from.push_back(t[(j + 1) % 3]);
                to.push_back(t[(j + 2) % 3]);
            }
            const std::size_t m = from.size();
            // Each vertex before v takes its face count plus one spare slot, so the ranges of
            // different threads never overlap.
            std::uint32_t* out = ringOf.data() + lo + v;
            std::uint32_t count = 0;
            bool ok = true;
            std::size_t head = 0, heads = 0;
            for (std::size_t a = 0; a < m && ok; ++a) {
                bool reached = false;
                for (std::size_t b = 0; b < m; ++b) {
                    if (b != a && (from[b] == from[a] || to[b] == to[a]))
                        ok = false; // an edge used twice the same way
                    reached = reached || to[b] == from[a];
                }
                // An edge that no other edge leads into starts a path. No such edge means closed
                // cycles, one means a path, and more mean separate fans meeting at the vertex.
                if (!reached) {
                    head = a;
                    ++heads;
                }
            }
            ok = ok && heads <= 1;
            if (ok && m > 0) {
                // Walk the link from its start; it must take in every face.
                std::size_t a = head;
                for (std::size_t steps = 0; steps < m; ++steps) {
                    out[count++] = from[a];
                    std::size_t b = 0;
                    while (b < m && from[b] != to[a])
                        ++b;
                    // The path ends here, which is valid only if all m edges were used; its last
                    // vertex is then added. Edges 5-6, 6-7, 7-8 give the ring 5, 6, 7, 8.
                    if (b == m) {
                        ok = heads == 1 && steps + 1 == m;
                        if (ok)
                            out[count++] = to[a];
                        break;
                    }
                    // Back at the start: closing in fewer than m steps means the link consists of
                    // several cycles.
                    if (b == head) {
                        ok = heads == 0 && steps + 1 == m;
                        break;
                    }
                    a = b;
                }
                ok = ok && count >= m;
            }
            // A vertex without faces does not reject the mesh; it gets an empty ring, is not
            // interior and so stays put.
            if (!ok && m > 0)
                manifold = 0;
            adj.interior[v] = m > 0 && heads == 0;
            adj.ringStart[v + 1] = count;
        }
    }
    if (!manifold)
        return false;
    // A path's link has one vertex more than faces: pack the rings.
    std::vector<std::uint32_t> counts(adj.ringStart.begin() + 1, adj.ringStart.end());
    for (std::size_t i = 0; i < nv; ++i)
        adj.ringStart[i + 1] = adj.ringStart[i] + counts[i];
    adj.ring.resize(adj.ringStart[nv]);
    for (std::size_t i = 0; i < nv; ++i)
        std::copy_n(ringOf.data() + fanStart[i] + i, counts[i], adj.ring.data() + adj.ringStart[i]);
    // Assigning an empty vector releases the memory, which clear() would keep, before the
    // iteration buffers are allocated.
    ringOf = std::vector<std::uint32_t>();

    std::vector<Mesh::Point> points(nv);
    for (std::size_t i = 0; i < nv; ++i)
        points[i] = Mesh::Point(vertices(0, Eigen::Index(i)), vertices(1, Eigen::Index(i)), vertices(2, Eigen::Index(i)));
    const float theta = static_cast<float>(static_cast<double>(featureAngle) * M_PI / 180.0);
    const bool creases = holdsCreases(theta);
    std::vector<Mesh::Normal> faceNormal(creases ? nf : 0), vertexNormal(creases ? nv : 0);
    const auto snf = static_cast<std::ptrdiff_t>(nf);
    const auto angles = [&](std::int32_t, const std::vector<Mesh::Point>& p, std::vector<float>& angle) {
        if (!creases)
            return;
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t f = 0; f < snf; ++f) {
            const std::uint32_t* c = triangles + 3 * f;
            Mesh::Normal n = OpenMesh::cross(p[c[2]] - p[c[1]], p[c[0]] - p[c[1]]);
            const float length = n.norm();
            // A face without area keeps a zero normal: it adds nothing to the vertex normals, but
            // acos(0) gives 90 degrees at its corners, which holds them under any smaller limit.
            if (length != 0.0f)
                n *= 1.0f / length;
            faceNormal[static_cast<std::size_t>(f)] = n;
        }
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t si = 0; si < snv; ++si) {
            const auto v = static_cast<std::size_t>(si);
            Mesh::Normal n(0.0f, 0.0f, 0.0f);
            // Unit normals are summed, so each face has equal weight whatever its area.
            for (std::uint32_t k = fanStart[v]; k < fanStart[v + 1]; ++k)
                n += faceNormal[fan[k]];
            const float length = n.norm();
            if (length != 0.0f)
                n *= 1.0f / length;
            float largest = 0.0f;
            for (std::uint32_t k = fanStart[v]; k < fanStart[v + 1]; ++k)
                largest = std::max(largest, std::acos(n | faceNormal[fan[k]])); // NaN never raises it
            angle[v] = largest;
        }
    };
    smooth(points, adj, iterations, theta, creases, angles, nullptr);
    for (std::size_t i = 0; i < nv; ++i)
        vertices.col(Eigen::Index(i)) << points[i][0], points[i][1], points[i][2];
    return true;
}

} // namespace VeskCore
