/*
 * Finds connected groups by a breadth-first walk from tetrahedron to face to the tetrahedra on
 * that face's sides. The constructor builds the tetrahedron-to-face lists once, and compute reuses
 * them with scratch marks that are all zero between calls. getLargestComponent works on the labels
 * of the latest compute.
 */
#include "edge-preserving-meshing/TriangulationComponents.h"

#include "edge-preserving-meshing/Triangulation.h"

#include "VeskCore/Assert.h"

#include <algorithm>
#include <numeric>

namespace VeskQuillon {

TriangulationComponents::TriangulationComponents(const Triangulation& triangulation,
                                                 const Eigen::Matrix3Xd& positions)
    : mTriangulation(triangulation)
{
    // With no tetrahedra the helper stays uninitialised.
    if (triangulation.getTetrahedraCount() > 0) {
        mMarks.assign(std::size_t(triangulation.getTetrahedraCount()), 0);
        mHelper.init(triangulation, positions, TriangulationHelper::TetrahedraToFaces);
    }
}

int TriangulationComponents::compute(const std::vector<int>& indices)
{
    mLabels.clear();
    VESK_CHECK(!indices.empty(), 0, "TriangulationComponents::compute - Invalid indices.");
    VESK_CHECK(!mHelper.getTetrahedraToFaces().empty(), 0, "TriangulationComponents::compute - Invalid triangulation.");
    const IndexLists& t2f = mHelper.getTetrahedraToFaces();
    const std::vector<Face>& faces = mTriangulation.getFaces();
    // Marks mean 0 for not listed, 1 for listed but not reached, and 2 or more for a label. The
    // indices are used unchecked, so they must be in range; duplicates are harmless.
    for (int i : indices)
        mMarks[std::size_t(i)] = 1;
    int label = 1;
    for (int p : indices) {
        if (mMarks[std::size_t(p)] != 1)
            continue;
        ++label;
        mMarks[std::size_t(p)] = label;
        mQueue.clear();
        mQueue.push_back(p);
        // Walks by position because push_back may reallocate the queue.
        for (std::size_t head = 0; head < mQueue.size(); ++head) {
            for (std::int32_t f : t2f[std::size_t(mQueue[head])]) {
                const Face& face = faces[std::size_t(f)];
                for (int s = 0; s < face.getSideInfoCount(); ++s) {
                    const int t = face.getTetrahedronIdx(s);
                    if (mMarks[std::size_t(t)] == 1) {
                        mMarks[std::size_t(t)] = label;
                        mQueue.push_back(t);
                    }
                }
            }
        }
    }
    mLabels.resize(indices.size());
    // For the list 7, 3, 9 where only 7 and 9 share a face, the labels are 2, 3, 2 and the result
    // is 2. They are copied out before the marks go back to zero.
    for (std::size_t k = 0; k < indices.size(); ++k)
        mLabels[k] = mMarks[std::size_t(indices[k])];
    for (int i : indices)
        mMarks[std::size_t(i)] = 0;
    return label - 1;
}

int TriangulationComponents::computeAll()
{
    std::vector<int> all(std::size_t(mTriangulation.getTetrahedraCount()));
    std::iota(all.begin(), all.end(), 0);
    return compute(all);
}

int TriangulationComponents::getLargestComponent() const
{
    int m = 0;
    for (int l : mLabels)
        m = std::max(m, l);
    std::vector<int> histogram(std::size_t(m) + 1, 0);
    for (int l : mLabels)
        if (l > 1)
            ++histogram[std::size_t(l)];
    int best = 0;
    // The strict comparison keeps the earlier label on a tie: labels 2, 3, 3, 2 give 2.
    for (int l = 2; l <= m; ++l)
        if (histogram[std::size_t(l)] > (best ? histogram[std::size_t(best)] : 0))
            best = l;
    return best;
}

} // namespace VeskQuillon
