/*
 * Finds connected parts by union-find over vertex indices: each edge joins the trees of its two
 * ends, and a final pass turns every entry into its root.
 */
#include "VeskCore/Math/MeshParts.h"

#include <numeric>

#include "VeskCore/DataTypes/Mesh.h"

namespace VeskCore {

std::vector<int> meshParts(const Mesh& mesh)
{
    std::vector<int> parent(mesh.n_vertices());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](int v) {
        // Points v at its grandparent on the way up, so long chains shorten with each lookup.
        while (parent[static_cast<std::size_t>(v)] != v)
            v = parent[static_cast<std::size_t>(v)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
        return v;
    };
    for (auto e : mesh.edges()) {
        const Mesh::HalfedgeHandle h = mesh.halfedge_handle(e, 0);
        const int a = root(mesh.from_vertex_handle(h).idx()), b = root(mesh.to_vertex_handle(h).idx());
        if (a != b)
            parent[static_cast<std::size_t>(a)] = b;
    }
    for (std::size_t v = 0; v < parent.size(); ++v)
        parent[v] = root(static_cast<int>(v));
    return parent;
}

} // namespace VeskCore
