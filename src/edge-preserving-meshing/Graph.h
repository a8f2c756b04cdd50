#pragma once
// The s-t capacity graph of the inside/outside labelling: one node per
// tetrahedron, at most four neighbour arcs per node (one per face), each
// direction of an arc with its own capacity, and a source (outside) and a
// sink (inside) capacity per node. Capacities may be added from many
// threads at once; every other operation runs while no other thread uses
// the graph.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VeskQuillon {

class Graph {
public:
    static constexpr int kSlots = 4;

    explicit Graph(int nodeCount);
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    int getNodeCount() const { return mNodeCount; }

    // Empty neighbour slots (-1) and zero capacities for every node.
    void init();
    void clear();

    // Adds c to the arc i -> j, claiming i's first free slot on first use.
    // Out-of-range indices and a fifth neighbour are refused (logged).
    void addCapacity(std::int32_t i, std::int32_t j, float c);
    // Only for an existing arc (logged otherwise).
    void setCapacity(std::int32_t i, std::int32_t j, float c);
    void scaleCapacity(std::int32_t i, std::int32_t j, float f);
    float getCapacity(std::int32_t i, std::int32_t j);

    void addSourceCapacity(std::int32_t i, float c);
    void setSourceCapacity(std::int32_t i, float c);
    void scaleSourceCapacity(std::int32_t i, float f);
    float getSourceCapacity(std::int32_t i);
    void addSinkCapacity(std::int32_t i, float c);
    void setSinkCapacity(std::int32_t i, float c);
    void scaleSinkCapacity(std::int32_t i, float f);
    float getSinkCapacity(std::int32_t i);

    // One entry per node, true on the sink (inside) side of the minimum
    // cut; empty (logged) for a graph without nodes. The max-flow library's
    // exceptions pass through. flow, when given, receives the flow value.
    // With release the graph's tables are freed (as by clear) as soon as
    // the max-flow solver holds the graph, before the cut is computed.
    std::vector<bool> findMaxFlow(double* flow = nullptr, bool release = false);

    // The ".dat" cache (basePath + ".dat"). load releases the tables first
    // and accepts only a complete file of this key and of this graph's node
    // count whose neighbours are nodes of the graph and whose capacities are
    // finite (arc capacities not negative); save returns false when the file
    // could not be written completely.
    bool load(const std::string& basePath, std::int32_t key);
    bool save(const std::string& basePath, std::int32_t key) const;

    // Statistics over the 4n slot, n source and n sink capacities (empty
    // slots count as 0), over one node's six, or over one terminal kind.
    // Maximum and minimum of empty tables are 0.
    float getMaxCapacity() const;
    float getMinCapacity() const;
    double getTotalCapacity() const;
    double getMeanCapacity() const;
    float getMaxCapacity(std::int32_t i) const;
    float getMinCapacity(std::int32_t i) const;
    double getTotalCapacity(std::int32_t i) const;
    double getMeanCapacity(std::int32_t i) const;
    float getMaxSourceCapacity() const;
    float getMinSourceCapacity() const;
    double getTotalSourceCapacity() const;
    double getMeanSourceCapacity() const;
    float getMaxSinkCapacity() const;
    float getMinSinkCapacity() const;
    double getTotalSinkCapacity() const;
    double getMeanSinkCapacity() const;
    // Divides every capacity by getMaxCapacity (nothing when that is 0).
    void normalize();

    // Read access for tests and tools: slot k of node i.
    std::int32_t getNeighbour(std::int32_t i, int k) const { return mNeighbours[std::size_t(i) * kSlots + k]; }
    float getSlotCapacity(std::int32_t i, int k) const { return mCapacities[std::size_t(i) * kSlots + k]; }

private:
    static constexpr int kLocks = 256;
    struct alignas(64) Lock {
        std::mutex mutex;
    };

    bool fits(std::int32_t i) const { return i >= 0 && std::size_t(i) < mSource.size(); }
    // Slot of i holding j, or -1.
    int findSlot(std::int32_t i, std::int32_t j) const;
    std::mutex& nodeLock(std::array<Lock, kLocks>& group, std::int32_t i) { return group[std::size_t(i) % kLocks].mutex; }

    std::int32_t mNodeCount;
    std::array<Lock, kLocks> mArcLocks;
    std::array<Lock, kLocks> mSourceLocks;
    std::array<Lock, kLocks> mSinkLocks;
    std::vector<std::int32_t> mNeighbours; // 4 per node
    std::vector<float> mCapacities;        // 4 per node
    std::vector<float> mSource;
    std::vector<float> mSink;
};

} // namespace VeskQuillon
