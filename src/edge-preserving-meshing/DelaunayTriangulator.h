#pragma once
// Incremental 3-D Delaunay tetrahedralization (Bowyer-Watson): each point
// is located by a walk from the last new tetrahedron, the tetrahedra whose
// circumspheres hold it are found by a flood from there, and the cavity is
// refilled by joining its boundary faces to the point. An infinite vertex
// closes the hull. Exact predicates with a symbolic perturbation of the
// points' lifts (the point of the higher rank lifted more) decide every
// cospherical or coplanar case, so the result is the one Delaunay
// tetrahedralization of the perturbed points: the same whatever the order
// of insertion or the number of threads, and valid on gridded input.
//
// On several threads each inserts its own stretch of a batch, holding a
// lock on every cell it reads; an insertion that meets another thread's
// lock lets go of its own and is retried after the batch on one thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace VeskQuillon {

class DelaunayTriangulator {
public:
    // xyz holds three doubles per point, in the order of insertion (nearby
    // points close together make the walks short); rank is a distinct
    // number per point that orders the perturbation. Both must outlive
    // the triangulator. The points must be distinct.
    DelaunayTriangulator(const double* xyz, const std::int32_t* rank, std::int32_t count);
    ~DelaunayTriangulator();

    // Inserts every point: batches start at the given positions of the
    // order (ascending), and the batches of at least pointsPerThread points
    // per thread are shared among the threads. False when the points all
    // lie on one plane.
    bool run(int threads = 1, const std::vector<std::int32_t>& batches = {},
             std::int32_t pointsPerThread = kParallelBatch);

    // Four point numbers per finite tetrahedron, each with
    // ExactPredicates::orient of its points positive.
    std::vector<std::int32_t> finiteTetrahedra() const;

    std::int64_t finiteCount() const;

    // Points per thread below which a batch runs on one thread: fewer, and
    // the threads mostly meet each other's locks.
    static constexpr std::int32_t kParallelBatch = 2000;

private:
    struct Cell {
        std::int32_t v[4]; // kInfinite for the infinite vertex
        std::int32_t n[4]; // the neighbour across the face opposite v[i]
    };
    struct Worker;
    static constexpr std::int32_t kInfinite = -1;

    const double* point(std::int32_t i) const { return mXyz + 3 * std::size_t(i); }
    bool start(std::vector<std::int32_t>& order);
    bool acquire(Worker& w, std::int32_t cell) const;
    void release(Worker& w) const;
    std::int32_t locate(Worker& w, std::int32_t q);
    bool inConflict(Worker& w, std::int32_t cell, std::int32_t q, bool& locked);
    bool insideCircle(const std::int32_t* face, std::int32_t s, std::int32_t q) const;
    int perturbedInSphere(const std::int32_t* v, std::int32_t q) const;
    std::int32_t mirror(std::int32_t cell, std::int32_t neighbour) const;
    bool insert(Worker& w, std::int32_t q);
    bool newCells(Worker& w, std::size_t count);
    void glue(Worker& w);
    void glueLarge(Worker& w);
    void insertShared(const std::int32_t* points, std::int32_t count, int threads, std::vector<std::int32_t>& retry);
    void ensureCapacity(std::size_t cells);

    const double* mXyz;
    const std::int32_t* mRank;
    std::int32_t mCount;
    // Cells [0, mUsed) are live or freed; the arrays hold mCapacity.
    std::unique_ptr<Cell[]> mCells;
    std::unique_ptr<std::atomic<std::int32_t>[]> mOwner; // the thread that holds a cell, 0 for none
    std::size_t mCapacity = 0;
    std::atomic<std::int64_t> mUsed{0};
    std::atomic<bool> mFull{false};
    std::vector<std::unique_ptr<Worker>> mWorkers;
};

} // namespace VeskQuillon
