/*
 * Merges vertices at exactly equal positions and rebuilds the triangle list on the survivors.
 * Sorting brings equal positions together, each run takes its lowest index, and triangles are
 * renamed to those indices. Collapsed triangles go first, then groups with the same three corners
 * are reduced to one triangle or none, and at last unused vertices are removed.
 */
#include "poisson-reconstruction/CoincidentVertices.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

namespace Poisson {

int weldCoincidentVertices(std::vector<TrimVertex>& vertices, PolygonList& polygons)
{
    const auto position = [&](int i) { return std::make_tuple(vertices[i].x, vertices[i].y, vertices[i].z); };
    std::vector<int> order(vertices.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        // The tie on index puts the lowest index first in each run, which makes it the
        // representative below.
        return position(a) != position(b) ? position(a) < position(b) : a < b;
    });
    // Each vertex's representative: the lowest index at its position.
    std::vector<int> representative(vertices.size());
    int merged = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const bool same = k > 0 && position(order[k]) == position(order[k - 1]);
        // The representative passes along the run: if vertices 0, 2 and 3 share a position, all
        // three get 0 and merged grows by 2.
        representative[std::size_t(order[k])] = same ? representative[std::size_t(order[k - 1])] : order[k];
        merged += same;
    }
    // Without a merge both lists stay exactly as they were.
    if (merged == 0)
        return 0;
    // The triangles with their corners renamed; those that collapse go.
    std::vector<std::array<int, 3>> triangles;
    triangles.reserve(std::size_t(polygons.size()));
    for (int i = 0; i < polygons.size(); ++i) {
        // Only triangles enter the rebuilt list.
        if (polygons.count(i) != 3)
            continue;
        std::array<int, 3> t;
        for (int k = 0; k < 3; ++k)
            t[std::size_t(k)] = representative[std::size_t(polygons[i][k])];
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            triangles.push_back(t);
    }
    // A fold welded flat leaves a triangle beside its own reverse, which
    // encloses nothing: both go. A repeated one stays once.
    std::vector<std::pair<std::array<int, 3>, std::size_t>> byCorners(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        std::array<int, 3> key = triangles[i];
        std::sort(key.begin(), key.end());
        byCorners[i] = {key, i};
    }
    std::sort(byCorners.begin(), byCorners.end());
    std::vector<char> keep(triangles.size(), 1);
    for (std::size_t b = 0; b < byCorners.size();) {
        std::size_t e = b + 1;
        while (e < byCorners.size() && byCorners[e].first == byCorners[b].first)
            ++e;
        if (e - b > 1) {
            // Same corners: each orientation's count, the smaller cancels
            // as many of the larger, and one of what is left stays.
            const auto turn = [](const std::array<int, 3>& t) {
                // Starting from the lowest corner makes the answer independent of rotation: (4, 7,
                // 9) and (7, 9, 4) give true, (4, 9, 7) gives false.
                const int low = int(std::min_element(t.begin(), t.end()) - t.begin());
                return t[std::size_t((low + 1) % 3)] < t[std::size_t((low + 2) % 3)];
            };
            std::size_t forward = 0;
            for (std::size_t k = b; k < e; ++k)
                forward += turn(triangles[byCorners[k].second]);
            const std::size_t backward = (e - b) - forward;
            const bool survivor = forward != backward;
            const bool survivorTurn = forward > backward;
            bool placed = false;
            for (std::size_t k = b; k < e; ++k) {
                const std::size_t t = byCorners[k].second;
                // Entries of a group are in index order, so the earliest triangle with the winning
                // turn is kept.
                const bool mine = survivor && !placed && turn(triangles[t]) == survivorTurn;
                keep[t] = mine;
                placed = placed || mine;
            }
        }
        b = e;
    }
    PolygonList kept;
    kept.reserve(triangles.size(), 3 * triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (keep[i])
            kept.add(triangles[i].data(), 3);
    polygons = std::move(kept);
    // Must follow the replacement of polygons, since merged vertices lose their last use only
    // there.
    removeUnreferencedVertices(vertices, polygons);
    return merged;
}

} // namespace Poisson
