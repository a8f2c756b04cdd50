#pragma once
// Incremental 3-D Delaunay tetrahedralization (Bowyer-Watson): each point
// is located by a walk from the last new tetrahedron, the tetrahedra whose
// circumspheres hold it are found by a flood from there, and the cavity is
// refilled by joining its boundary faces to the point. An infinite vertex
// closes the hull. Exact predicates with a symbolic perturbation of the
// points' lifts (the point of the higher rank lifted more) decide every
// cospherical or coplanar case, so the result is the one Delaunay
// tetrahedralization of the perturbed points: the same whatever the order
// of insertion, and valid on gridded input.
#include <cstdint>
#include <vector>

namespace VeskQuillon {

class DelaunayTriangulator {
public:
    // xyz holds three doubles per point, in the order of insertion (nearby
    // points close together make the walks short); rank is a distinct
    // number per point that orders the perturbation. Both must outlive
    // the triangulator. The points must be distinct.
    DelaunayTriangulator(const double* xyz, const std::int32_t* rank, std::int32_t count);

    // Inserts every point. False when they all lie on one plane.
    bool run();

    // Four point numbers per finite tetrahedron, each with
    // ExactPredicates::orient of its points positive.
    std::vector<std::int32_t> finiteTetrahedra() const;

    std::int64_t finiteCount() const;

private:
    struct Cell {
        std::int32_t v[4]; // kInfinite for the infinite vertex
        std::int32_t n[4]; // the neighbour across the face opposite v[i]
    };
    // A boundary face of the cavity: the new cell's vertices (the cavity
    // cell's with the point in place of the one opposite the face), the cell
    // outside and its face.
    struct Boundary {
        std::int32_t v[4];
        std::int32_t outside;
        std::int8_t face;
        std::int8_t outsideFace;
    };
    static constexpr std::int32_t kInfinite = -1;

    const double* point(std::int32_t i) const { return mXyz + 3 * std::size_t(i); }
    bool start(std::vector<std::int32_t>& order);
    std::int32_t locate(std::int32_t q, std::int32_t from);
    bool inConflict(std::int32_t cell, std::int32_t q) const;
    bool insideCircle(const std::int32_t* face, std::int32_t s, std::int32_t q) const;
    int perturbedInSphere(const std::int32_t* v, std::int32_t q) const;
    std::int32_t mirror(std::int32_t cell, std::int32_t neighbour) const;
    void insert(std::int32_t q);
    void glue();
    void glueLarge();
    std::int32_t newCell();

    const double* mXyz;
    const std::int32_t* mRank;
    std::int32_t mCount;
    std::vector<Cell> mCells;
    std::vector<std::uint32_t> mMark;
    std::vector<std::int32_t> mFree;
    std::uint32_t mStamp = 0;
    std::int32_t mLast = 0;
    std::uint64_t mRandom = 0x9e3779b97f4a7c15ull;
    // Scratch of one insertion.
    std::vector<std::int32_t> mCavity;
    std::vector<Boundary> mBoundary;
    std::vector<std::int32_t> mCreated;
    std::vector<std::uint64_t> mEdgeKeys;
    std::vector<std::int32_t> mEdgeSlots;
    std::vector<std::int32_t> mUsedSlots;
    // Small numbers of the boundary's vertices (the infinite one first).
    struct GlueSlot {
        std::uint32_t stamp = 0;
        std::int32_t face = 0;
    };
    static constexpr std::int32_t kGlueTable = 64;
    std::uint32_t mGlueStamp = 0;
    std::vector<std::uint32_t> mLocalStamp;
    std::vector<std::int32_t> mLocal;
    std::vector<GlueSlot> mGlueTable;
};

} // namespace VeskQuillon
