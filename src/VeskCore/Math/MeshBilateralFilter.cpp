/*
 * Alternates two steps on per-face data cached in temporary mesh properties: face normals are
 * averaged over neighbouring faces, then vertices are pulled towards the planes those normals
 * define. Both steps read the centroids and areas of the last refresh, which runs before the loop
 * and again after each iteration. A refresh also recomputes normals from the moved vertices, so
 * filtered normals reach the next iteration through the geometry alone.
 */
#include "VeskCore/Math/MeshBilateralFilter.h"

#include <cmath>

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

namespace {

// exp(d2 / (-2 s2)); 1 at distance 0 whatever the width, 0 for a zero width.
float gaussian(float d2, float s2)
{
    // Tested before the width, so coincident items count fully even at width 0; the negated form
    // sends a NaN distance here too. With d2 equal to s2 the weight below is exp(-0.5), about
    // 0.61.
    if (!(d2 > 0.0f))
        return 1.0f;
    if (!(s2 > 0.0f))
        return 0.0f;
    return std::exp(d2 / (-2.0f * s2));
}

} // namespace

MeshBilateralFilter::MeshBilateralFilter(Mesh& mesh) : mMesh(&mesh), mSigmaCentroid2(0.0f), mSigmaNormal2(0.0f) {}

void MeshBilateralFilter::apply(std::int32_t iterations, std::int32_t normalIterations, std::int32_t vertexIterations,
                                std::int32_t neighbourhood, float sigma)
{
    Mesh& mesh = *mMesh;
    mesh.garbage_collection(true, true, true);
    requestMissingNormals(mesh);
    OpenMesh::FPropHandleT<Mesh::Point> centroid;
    OpenMesh::FPropHandleT<float> area;
    OpenMesh::FPropHandleT<Mesh::Normal> filtered;
    OpenMesh::FPropHandleT<bool> visited;
    mesh.add_property(centroid, "centroid");
    mesh.add_property(area, "area");
    mesh.add_property(filtered, "normal");
    mesh.add_property(visited, "visited");

    const auto refresh = [&]() {
        for (auto f : mesh.faces()) {
            mesh.property(centroid, f) = mesh.calc_face_centroid(f);
            mesh.property(area, f) = mesh.calc_face_area(f);
        }
        mesh.update_normals();
    };
    refresh();

    // Spatial width: the mean distance between edge-adjacent centroids, each
    // pair counted from both sides.
    double sum = 0.0;
    std::size_t pairs = 0;
    for (auto f : mesh.faces())
        for (auto g : mesh.ff_range(f)) {
            sum += (mesh.property(centroid, f) - mesh.property(centroid, g)).norm();
            ++pairs;
        }
    // Measured once on the starting mesh and kept for all iterations; 0 when no two faces share an
    // edge.
    const float meanDistance = pairs ? static_cast<float>(sum / static_cast<double>(pairs)) : 0.0f;
    mSigmaCentroid2 = meanDistance * meanDistance;
    // Replaces a width set earlier through setSigma.
    setSigma(sigma);

    for (std::int32_t it = 1; it <= iterations; ++it) {
        logLine("Iteration : ", it, " / ", iterations);
        for (std::int32_t k = 0; k < normalIterations; ++k) {
            for (auto f : mesh.faces()) {
                const Mesh::Normal& nf = mesh.normal(f);
                const Mesh::Point& cf = mesh.property(centroid, f);
                Mesh::Normal m(0.0f, 0.0f, 0.0f);
                const auto add = [&](Mesh::FaceHandle g) {
                    const Mesh::Normal& ng = mesh.normal(g);
                    const float wn = gaussian((nf - ng).sqrnorm(), mSigmaNormal2);
                    const float wc = gaussian((cf - mesh.property(centroid, g)).sqrnorm(), mSigmaCentroid2);
                    m += wn * (wc * mesh.property(area, g)) * ng;
                };
                if (neighbourhood == 1) {
                    for (auto g : mesh.ff_range(f))
                        add(g);
                } else {
                    // Here f takes part itself, with both Gaussians at 1, as it lies around its
                    // own vertices. The flags are cleared first and set on the first visit, so a
                    // face reached through two vertices is added once.
                    for (auto v : mesh.fv_range(f))
                        for (auto g : mesh.vf_range(v))
                            mesh.property(visited, g) = false;
                    for (auto v : mesh.fv_range(f))
                        for (auto g : mesh.vf_range(v))
                            if (!mesh.property(visited, g)) {
                                mesh.property(visited, g) = true;
                                add(g);
                            }
                }
                // The sum is zero for a face without edge neighbours, for instance; it then keeps
                // its normal instead of dividing by 0.
                const float length = m.norm();
                mesh.property(filtered, f) = length > 0.0f ? Mesh::Normal(m / length) : nf;
            }
            // Written back after the sweep, so the face order has no influence on the result.
            for (auto f : mesh.faces())
                mesh.set_normal(f, mesh.property(filtered, f));
        }
        for (std::int32_t k = 0; k < vertexIterations; ++k) {
            for (auto v : mesh.vertices()) {
                const Mesh::Point p = mesh.point(v);
                float w = 0.0f;
                Mesh::Point m(0.0f, 0.0f, 0.0f);
                for (auto f : mesh.vf_range(v)) {
                    const Mesh::Normal& n = mesh.normal(f);
                    const float a = mesh.property(area, f);
                    w += a;
                    // The centroid's offset from the vertex, projected on the normal and weighted
                    // by area. One face with normal (0, 0, 1) and its centroid 0.3 higher moves
                    // the vertex by 0.3 in z.
                    m += a * ((mesh.property(centroid, f) - p) | n) * n;
                }
                // Vertices with no faces, or with zero-area faces alone, stay where they are.
                if (w > 0.0f)
                    mesh.set_point(v, p + m / w);
            }
        }
        refresh();
    }

    mesh.remove_property(centroid);
    mesh.remove_property(area);
    mesh.remove_property(filtered);
    mesh.remove_property(visited);
}

} // namespace VeskCore
