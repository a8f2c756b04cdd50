/*
 * Relabels outside tetrahedra of almost no volume by solving a minimum cut over just those
 * tetrahedra. A parallel volume test marks them, a serial pass numbers them densely, the face list
 * supplies their neighbours and face areas, and the cut picks a side for them. The slot table ties
 * these stages together by mapping a tetrahedron index to its dense number, or -1. The caller's
 * labels are written only after the cut, so all capacities are built from the input labels.
 */
#include "edge-preserving-meshing/FlatTetrahedraLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <Eigen/Geometry>

#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/gc/Flow/General/BoykovKolmogorov.h"

namespace VeskQuillon {

int FlatTetrahedraLabels::apply(const Triangulation& triangulation, const Eigen::MatrixXd& positions,
                                std::vector<bool>& inside, double relativeVolume)
{
    const int T = triangulation.getTetrahedraCount();
    if (inside.size() != std::size_t(T) || positions.rows() != 3)
        return 0;
    const auto point = [&](std::int32_t i) -> Eigen::Vector3d { return positions.col(i); };
    // Bytes rather than vector<bool>, because the threads below write neighbouring elements at the
    // same time and packed bits would share a word.
    std::vector<std::uint8_t> isFlat(std::size_t(T), 0);
#pragma omp parallel for schedule(static, 65536) if (T > 262144)
    for (int t = 0; t < T; ++t) {
        const Tetrahedron& k = triangulation.getTetrahedron(t);
        if (k.isInfinite() || !k.isValid() || inside[std::size_t(t)])
            continue;
        const Eigen::Vector3d a = point(k[0]), b = point(k[1]), c = point(k[2]), d = point(k[3]);
        double longest = 0;
        for (const auto& [p, q] : {std::pair(a, b), std::pair(a, c), std::pair(a, d), std::pair(b, c),
                                   std::pair(b, d), std::pair(c, d)})
            longest = std::max(longest, (p - q).squaredNorm());
        longest = std::sqrt(longest);
        // The triple product is six times the volume. For two perpendicular unit legs and a small
        // height h above their corner, the volume is h / 6 and the longest edge about 1.414, so a
        // limit of 1e-6 calls it flat up to h of about 1.7e-5.
        const double volume = std::abs((b - a).dot((c - a).cross(d - a))) / 6.0;
        isFlat[std::size_t(t)] = volume <= relativeVolume * longest * longest * longest;
    }
    std::vector<int> flat;
    for (int t = 0; t < T; ++t)
        if (isFlat[std::size_t(t)])
            flat.push_back(t);
    if (flat.empty())
        return 0;

    // Each flat tetrahedron's faces: the neighbour across and the area.
    struct Side {
        std::int32_t neighbour; // -1: none (outside)
        double area;
    };
    std::vector<int> slot(std::size_t(T), -1);
    for (std::size_t i = 0; i < flat.size(); ++i)
        slot[std::size_t(flat[i])] = int(i);
    std::vector<std::array<Side, 4>> sides(flat.size());
    std::vector<int> filled(flat.size(), 0);
    for (const Face& f : triangulation.getFaces()) {
        for (int s = 0; s < f.getSideInfoCount(); ++s) {
            const int t = f.getTetrahedronIdx(s);
            if (t < 0 || t >= T || slot[std::size_t(t)] < 0 || filled[std::size_t(slot[std::size_t(t)])] >= 4)
                continue;
            const Triangle tri = triangulation.getTetrahedron(t).getTriangle(f.getTriangleIdx(s));
            const double area = 0.5 * (point(tri[1]) - point(tri[0])).cross(point(tri[2]) - point(tri[0])).norm();
            const std::int32_t other = f.getSideInfoCount() == 2 ? f.getTetrahedronIdx(1 - s) : -1;
            const int i = slot[std::size_t(t)];
            sides[std::size_t(i)][std::size_t(filled[std::size_t(i)]++)] = {other, area};
        }
    }
    const auto isInside = [&](std::int32_t t) {
        return t >= 0 && t < T && inside[std::size_t(t)] && !triangulation.getTetrahedron(t).isInfinite();
    };
    // The labels of least boundary area, the others' fixed: a minimum cut
    // with the flat tetrahedra outside as nodes, the source inside. A
    // slight pull outwards keeps one outside where the area is the same
    // either way.
    using MaxFlow = Gc::Flow::General::BoykovKolmogorov<double, double, double>;
    MaxFlow cut;
    const std::size_t F = flat.size();
    cut.Init(F, 4 * F, F, F);
    for (std::size_t i = 0; i < F; ++i) {
        double toInside = 0, toOutside = 0, total = 0;
        for (int k = 0; k < filled[i]; ++k) {
            const Side& s = sides[i][std::size_t(k)];
            total += s.area;
            const int j = s.neighbour >= 0 && s.neighbour < T ? slot[std::size_t(s.neighbour)] : -1;
            // A face against a fixed tetrahedron costs its area when the two labels differ, so it
            // becomes a terminal capacity towards that neighbour's label. A face between two flat
            // ones becomes an arc of equal capacity both ways, set only from the lower number
            // because both list it.
            if (j < 0)
                (isInside(s.neighbour) ? toInside : toOutside) += s.area;
            else if (std::size_t(j) > i)
                cut.SetArcCap(i, std::size_t(j), s.area, s.area);
        }
        // With four unit faces, two against inside and two against outside, the sums are 2 and
        // 2.000004 and the node stays outside; with three against inside, 3 beats 1.000004 and it
        // moves.
        toOutside += 1e-6 * total;
        cut.SetTerminalArcCap(i, toInside, toOutside);
    }
    cut.FindMaxFlow();
    int changed = 0;
    for (std::size_t i = 0; i < F; ++i) {
        const Gc::Flow::Origin side = cut.NodeOrigin(i);
        // A node the cut gives to neither side keeps its outside label.
        if (side == Gc::Flow::Origin::Free)
            continue;
        const bool in = side == Gc::Flow::Origin::Source;
        if (in != isInside(flat[i])) {
            inside[std::size_t(flat[i])] = in;
            ++changed;
        }
    }
    return changed;
}

} // namespace VeskQuillon
