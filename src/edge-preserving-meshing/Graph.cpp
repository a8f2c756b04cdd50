/*
 * Keeps a capacity graph in flat tables, turns it into a minimum cut, and caches or summarises it.
 * The constructor only notes the node count; init or a successful load must fill the tables before
 * capacities are added or the cut is computed. Slot k of node i sits at 4 * i + k in both the
 * neighbour and the arc capacity table, so the two must change together. Index checks compare with
 * the size of the source table, so after clear, a released cut or a failed load they refuse every
 * index until the tables are filled again.
 */
#include "edge-preserving-meshing/Graph.h"

#include "edge-preserving-meshing/gc/Flow/General/BoykovKolmogorov.h"

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/CheckedOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <omp.h>

namespace VeskQuillon {

Graph::Graph(int nodeCount) : mNodeCount(nodeCount) {}

// Clearing a vector keeps its storage, so each is also asked to shrink; findMaxFlow relies on this
// to lower memory use before the cut. The node count stays, so init can rebuild the graph.
void Graph::clear()
{
    mNeighbours.clear();
    mNeighbours.shrink_to_fit();
    mCapacities.clear();
    mCapacities.shrink_to_fit();
    mSource.clear();
    mSource.shrink_to_fit();
    mSink.clear();
    mSink.shrink_to_fit();
}

// Discards earlier contents first. With a node count of zero or less the tables stay empty.
void Graph::init()
{
    clear();
    VESK_CHECK(mNodeCount > 0, , "Graph::init - Invalid number of nodes.");
    const std::size_t n = std::size_t(mNodeCount);
    mNeighbours.assign(n * kSlots, -1);
    mCapacities.assign(n * kSlots, 0.0f);
    mSource.assign(n, 0.0f);
    mSink.assign(n, 0.0f);
}

// The caller must have checked i. A j of -1 would match the first free slot, so callers pass only
// real node indices.
int Graph::findSlot(std::int32_t i, std::int32_t j) const
{
    const std::int32_t* slots = mNeighbours.data() + std::size_t(i) * kSlots;
    for (int k = 0; k < kSlots; ++k)
        if (slots[k] == j)
            return k;
    return -1;
}

namespace {

// Lock-free addition: the same float sum as under a lock, in whatever order
// the threads arrive.
void atomicAdd(float* target, float c)
{
    float expected;
    __atomic_load(target, &expected, __ATOMIC_RELAXED);
    float desired = expected + c;
    // A failed exchange stores the current value in expected, so the sum is recomputed from it and
    // no other thread's addition is lost. The comparison is of bits, not of float values, so a
    // stored NaN cannot keep the loop running. Relaxed order is enough because only this one float
    // is involved.
    while (!__atomic_compare_exchange(target, &expected, &desired, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
        desired = expected + c;
}

} // namespace

void Graph::addCapacity(std::int32_t i, std::int32_t j, float c)
{
    VESK_CHECK(fits(i) && fits(j), , "Graph::addCapacity - Invalid indices : %d / %d", i, j);
    // A free slot of node i is claimed by compare-and-swap, so two threads
    // never take the same slot for different neighbours.
    std::int32_t* slots = mNeighbours.data() + std::size_t(i) * kSlots;
    // Slots fill from the front and are not freed while adding, so the scan can stop at the first
    // match or the first free slot. With slots 7, 9, -1, -1, adding to neighbour 9 ends at k = 1,
    // and adding to neighbour 4 claims k = 2.
    int k = 0;
    for (; k < kSlots; ++k) {
        std::int32_t held = __atomic_load_n(&slots[k], __ATOMIC_ACQUIRE);
        if (held == -1) {
            std::int32_t empty = -1;
            if (__atomic_compare_exchange_n(&slots[k], &empty, j, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                break;
            // The claim was lost, and empty now holds the winner's neighbour. If that is also j,
            // both threads add to this slot; otherwise the scan goes on. Without this, j could end
            // up in two slots.
            held = empty;
        }
        if (held == j)
            break;
    }
    VESK_CHECK(k < kSlots, , "Graph::addCapacity - Invalid indices : %d / %d", i, j);
    atomicAdd(&mCapacities[std::size_t(i) * kSlots + k], c);
}

// Replaces the capacity of this direction only; j -> i lives in j's own slots. The mutex is picked
// by i % 256, so nodes 3 and 259 share one. addCapacity takes no mutex, so this must not run
// alongside it.
void Graph::setCapacity(std::int32_t i, std::int32_t j, float c)
{
    VESK_CHECK(fits(i) && fits(j), , "Graph::setCapacity - Invalid indices : %d / %d", i, j);
    std::lock_guard<std::mutex> lock(nodeLock(mArcLocks, i));
    const int k = findSlot(i, j);
    VESK_CHECK(k >= 0, , "Graph::setCapacity - Invalid indices : %d / %d", i, j);
    mCapacities[std::size_t(i) * kSlots + k] = c;
}

void Graph::scaleCapacity(std::int32_t i, std::int32_t j, float f)
{
    VESK_CHECK(fits(i) && fits(j), , "Graph::scaleCapacity - Invalid indices : %d / %d", i, j);
    std::lock_guard<std::mutex> lock(nodeLock(mArcLocks, i));
    const int k = findSlot(i, j);
    VESK_CHECK(k >= 0, , "Graph::scaleCapacity - Invalid indices : %d / %d", i, j);
    mCapacities[std::size_t(i) * kSlots + k] *= f;
}

// Gives 0 both for an arc of zero capacity and, with a log entry, for a missing one.
float Graph::getCapacity(std::int32_t i, std::int32_t j)
{
    VESK_CHECK(fits(i) && fits(j), 0.0f, "Graph::getCapacity - Invalid indices : %d / %d", i, j);
    std::lock_guard<std::mutex> lock(nodeLock(mArcLocks, i));
    const int k = findSlot(i, j);
    VESK_CHECK(k >= 0, 0.0f, "Graph::getCapacity - Invalid indices : %d / %d", i, j);
    return mCapacities[std::size_t(i) * kSlots + k];
}

// Generates the four operations of one terminal kind from its table and its own group of mutexes.
// As with arcs, add is lock-free while set, scale and get lock, so the mutexes do not order them
// against a running add.
#define VESK_TERMINAL_OPS(Name, table, locks)                                                                   \
    void Graph::add##Name##Capacity(std::int32_t i, float c)                                                    \
    {                                                                                                           \
        VESK_CHECK(fits(i), , "Graph::add" #Name "Capacity - Invalid index : %d", i);                           \
        atomicAdd(&table[std::size_t(i)], c);                                                                   \
    }                                                                                                           \
    void Graph::set##Name##Capacity(std::int32_t i, float c)                                                    \
    {                                                                                                           \
        VESK_CHECK(fits(i), , "Graph::set" #Name "Capacity - Invalid index : %d", i);                           \
        std::lock_guard<std::mutex> lock(nodeLock(locks, i));                                                   \
        table[std::size_t(i)] = c;                                                                              \
    }                                                                                                           \
    void Graph::scale##Name##Capacity(std::int32_t i, float f)                                                  \
    {                                                                                                           \
        VESK_CHECK(fits(i), , "Graph::scale" #Name "Capacity - Invalid index : %d", i);                         \
        std::lock_guard<std::mutex> lock(nodeLock(locks, i));                                                   \
        table[std::size_t(i)] *= f;                                                                             \
    }                                                                                                           \
    float Graph::get##Name##Capacity(std::int32_t i)                                                            \
    {                                                                                                           \
        VESK_CHECK(fits(i), 0.0f, "Graph::get" #Name "Capacity - Invalid index : %d", i);                       \
        std::lock_guard<std::mutex> lock(nodeLock(locks, i));                                                   \
        return table[std::size_t(i)];                                                                           \
    }

VESK_TERMINAL_OPS(Source, mSource, mSourceLocks)
VESK_TERMINAL_OPS(Sink, mSink, mSinkLocks)
#undef VESK_TERMINAL_OPS

std::vector<bool> Graph::findMaxFlow(double* flow, bool release)
{
    VESK_CHECK(mNodeCount > 0 && mSource.size() == std::size_t(mNodeCount), {}, "Graph::findMaxFlow - Invalid graph.");
    using MaxFlow = Gc::Flow::General::BoykovKolmogorov<float, float, float>;
    const std::size_t n = std::size_t(mNodeCount);
    std::vector<bool> inside(n, false);
    MaxFlow bk;
    bk.Init(n, kSlots * n, n, n);
    {
        // One pair per arc without a reverse slot and per slot pair, set
        // by the larger node, in node and slot order: the pairs of a run of
        // nodes on each thread, then joined in order.
        std::vector<std::vector<MaxFlow::ArcPair>> runs;
#pragma omp parallel if (n > 65536)
        {
#pragma omp single
            // One thread sizes the list, and the others wait at the end of the single block, so
            // all of them see the final size before taking their entry.
            runs.resize(std::size_t(omp_get_num_threads()));
            const std::size_t t = std::size_t(omp_get_thread_num()), threads = runs.size();
            std::vector<MaxFlow::ArcPair>& run = runs[t];
            // Neighbouring runs share their boundary, so no node is skipped or repeated: 10 nodes
            // on 4 threads split at 0, 2, 5, 7, 10.
            const std::size_t begin = n * t / threads, end = n * (t + 1) / threads;
            run.reserve(2 * (end - begin));
            for (std::size_t i = begin; i < end; ++i)
                for (int k = 0; k < kSlots; ++k) {
                    const std::int32_t j = mNeighbours[i * kSlots + k];
                    if (j == -1)
                        continue;
                    const int back = findSlot(j, std::int32_t(i));
                    const float cap = mCapacities[i * kSlots + k];
                    // An arc with no slot in the other direction is emitted by its own node with a
                    // reverse capacity of 0. Where both directions have slots, only the larger
                    // node emits: for 2 -> 5 and 5 -> 2, node 5 writes one pair with both
                    // capacities and node 2 writes nothing. An arc from a node to itself finds its
                    // own slot and is dropped.
                    if (back < 0)
                        run.push_back({std::uint32_t(i), std::uint32_t(j), cap, 0.0f});
                    else if (i > std::size_t(j))
                        run.push_back({std::uint32_t(i), std::uint32_t(j), cap,
                                       mCapacities[std::size_t(j) * kSlots + std::size_t(back)]});
                }
        }
        // Running offsets give each run its own range of the joined list, so the copies can go in
        // parallel: run sizes 3, 0, 2 give 0, 3, 3, 5.
        std::vector<std::size_t> at(runs.size() + 1, 0);
        for (std::size_t t = 0; t < runs.size(); ++t)
            at[t + 1] = at[t] + runs[t].size();
        std::vector<MaxFlow::ArcPair> pairs(at.back());
#pragma omp parallel for schedule(static, 1) if (runs.size() > 1)
        for (std::int64_t t = 0; t < std::int64_t(runs.size()); ++t) {
            std::vector<MaxFlow::ArcPair>& run = runs[std::size_t(t)];
            std::copy(run.begin(), run.end(), pairs.begin() + std::ptrdiff_t(at[std::size_t(t)]));
            // Swapping with an empty vector frees the run as soon as it is copied.
            std::vector<MaxFlow::ArcPair>().swap(run);
        }
        bk.SetArcCaps(std::move(pairs));
    }
    for (std::size_t i = 0; i < n; ++i)
        bk.SetTerminalArcCap(i, mSource[i], mSink[i]);
    // Must come after the terminal loop above, the last reader of the tables.
    if (release)
        clear();
    const float value = bk.FindMaxFlow();
    if (flow)
        *flow = value;
    // Nodes that the cut leaves on neither side are labelled false, like the source side.
    for (std::size_t i = 0; i < n; ++i)
        inside[i] = bk.NodeOrigin(i) == Gc::Flow::Origin::Sink;
    return inside;
}

bool Graph::save(const std::string& basePath, std::int32_t key) const
{
    VeskCore::CheckedOutput out;
    if (!out.open(basePath + ".dat"))
        return false;
    out.value(key);
    out.value(mNodeCount);
    const std::size_t n = mSource.size();
    // The file is ordered by slot first, then node: slot 0 of every node, then slot 1, and so on.
    // Memory is ordered by node first, so load must use the same swapped loops.
    for (int k = 0; k < kSlots; ++k)
        for (std::size_t i = 0; i < n; ++i)
            out.value(mNeighbours[i * kSlots + k]);
    for (int k = 0; k < kSlots; ++k)
        for (std::size_t i = 0; i < n; ++i)
            out.value(mCapacities[i * kSlots + k]);
    out.bytes(mSource.data(), n * sizeof(float));
    out.bytes(mSink.data(), n * sizeof(float));
    return out.finish();
}

bool Graph::load(const std::string& basePath, std::int32_t key)
{
    clear();
    std::ifstream in(basePath + ".dat", std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() < 8)
        return false;
    std::int32_t storedKey = 0, n = 0;
    std::memcpy(&storedKey, bytes.data(), 4);
    std::memcpy(&n, bytes.data() + 4, 4);
    // Each node takes 40 bytes: 16 for neighbours, 16 for arc capacities and 4 for each terminal,
    // so 3 nodes need exactly 128 bytes with the header. The 64-bit product cannot overflow for
    // any 32-bit n.
    if (storedKey != key || n <= 0 || n != mNodeCount || bytes.size() != 8 + 40 * std::uint64_t(n))
        return false;
    const std::size_t count = std::size_t(n);
    std::vector<std::int32_t> neighbours(count * kSlots);
    std::vector<float> capacities(count * kSlots), source(count), sink(count);
    const char* p = bytes.data() + 8;
    for (int k = 0; k < kSlots; ++k)
        for (std::size_t i = 0; i < count; ++i, p += 4)
            std::memcpy(&neighbours[i * kSlots + k], p, 4);
    for (int k = 0; k < kSlots; ++k)
        for (std::size_t i = 0; i < count; ++i, p += 4)
            std::memcpy(&capacities[i * kSlots + k], p, 4);
    std::memcpy(source.data(), p, count * 4);
    std::memcpy(sink.data(), p + count * 4, count * 4);
    // Neighbours must be checked here because findMaxFlow uses them as table indices without a
    // further test; -1 marks a free slot.
    for (std::size_t s = 0; s < count * kSlots; ++s)
        if (neighbours[s] < -1 || neighbours[s] >= n || !std::isfinite(capacities[s]) || capacities[s] < 0.0f)
            return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(source[i]) || !std::isfinite(sink[i]))
            return false;
    // The members are filled only once everything has passed, so a rejected file leaves an empty
    // graph, not a partly loaded one.
    mNeighbours = std::move(neighbours);
    mCapacities = std::move(capacities);
    mSource = std::move(source);
    mSink = std::move(sink);
    return true;
}

namespace {

// Accumulates over several add calls, so one result can span separate tables. The infinite
// starting values give way to the first finite value, and the OrZero getters hide them when
// nothing was added. The total is a double to limit rounding over many floats.
struct Stats {
    float max = -std::numeric_limits<float>::infinity();
    float min = std::numeric_limits<float>::infinity();
    double total = 0.0;
    std::size_t count = 0;
    void add(const float* v, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            max = std::max(max, v[i]);
            min = std::min(min, v[i]);
            total += v[i];
        }
        count += n;
    }
    float maxOrZero() const { return count ? max : 0.0f; }
    float minOrZero() const { return count ? min : 0.0f; }
    double mean() const { return count ? total / double(count) : 0.0; }
};

} // namespace

// The statements passed after Suffix are pasted into all four bodies and must feed the local
// variable s.
#define VESK_GRAPH_STATS(Suffix, ...)                                                                          \
    float Graph::getMax##Suffix() const                                                                        \
    {                                                                                                          \
        Stats s;                                                                                               \
        __VA_ARGS__;                                                                                           \
        return s.maxOrZero();                                                                                  \
    }                                                                                                          \
    float Graph::getMin##Suffix() const                                                                        \
    {                                                                                                          \
        Stats s;                                                                                               \
        __VA_ARGS__;                                                                                           \
        return s.minOrZero();                                                                                  \
    }                                                                                                          \
    double Graph::getTotal##Suffix() const                                                                     \
    {                                                                                                          \
        Stats s;                                                                                               \
        __VA_ARGS__;                                                                                           \
        return s.total;                                                                                        \
    }                                                                                                          \
    double Graph::getMean##Suffix() const                                                                      \
    {                                                                                                          \
        Stats s;                                                                                               \
        __VA_ARGS__;                                                                                           \
        return s.mean();                                                                                       \
    }

// The mean divides by six values per node, free slots included: a single node with one arc of 2, a
// source of 4 and a sink of 0 has a mean of 1.
VESK_GRAPH_STATS(Capacity, s.add(mCapacities.data(), mCapacities.size()); s.add(mSource.data(), mSource.size());
                 s.add(mSink.data(), mSink.size()))
VESK_GRAPH_STATS(SourceCapacity, s.add(mSource.data(), mSource.size()))
VESK_GRAPH_STATS(SinkCapacity, s.add(mSink.data(), mSink.size()))
#undef VESK_GRAPH_STATS

namespace {

// An index out of range, or any index on cleared tables, yields empty statistics, so the four
// getters below return 0 without logging.
Stats nodeStats(const std::vector<float>& caps, const std::vector<float>& source, const std::vector<float>& sink,
                std::int32_t i)
{
    Stats s;
    if (i >= 0 && std::size_t(i) < source.size()) {
        s.add(caps.data() + std::size_t(i) * Graph::kSlots, Graph::kSlots);
        s.add(&source[std::size_t(i)], 1);
        s.add(&sink[std::size_t(i)], 1);
    }
    return s;
}

} // namespace

float Graph::getMaxCapacity(std::int32_t i) const
{
    return nodeStats(mCapacities, mSource, mSink, i).maxOrZero();
}

float Graph::getMinCapacity(std::int32_t i) const
{
    return nodeStats(mCapacities, mSource, mSink, i).minOrZero();
}

double Graph::getTotalCapacity(std::int32_t i) const
{
    return nodeStats(mCapacities, mSource, mSink, i).total;
}

double Graph::getMeanCapacity(std::int32_t i) const
{
    return nodeStats(mCapacities, mSource, mSink, i).mean();
}

// One divisor for arcs and terminals keeps their ratios, up to rounding, so a positive maximum
// leaves the choice of cut unchanged: capacities 8 and 2 become 1 and 0.25. The maximum is taken
// before the first division, since the loops overwrite the values it came from.
void Graph::normalize()
{
    const float m = getMaxCapacity();
    if (m == 0.0f)
        return;
    for (float& c : mCapacities)
        c /= m;
    for (float& c : mSource)
        c /= m;
    for (float& c : mSink)
        c /= m;
}

} // namespace VeskQuillon
