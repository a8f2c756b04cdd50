#pragma once
// Euclidean distance transform by sequential vector propagation: each cell
// carries the offset to the nearest feature found so far. Depth 1 is a plane
// with 8 neighbours, a deeper image a volume with 26.
#include "MobCuda/MobImage.h"

class MobImageDistanceTransformBuilder {
public:
    MobImageDistanceTransformBuilder() = default;
    ~MobImageDistanceTransformBuilder() { freeGrid(); }
    MobImageDistanceTransformBuilder(const MobImageDistanceTransformBuilder&) = delete;
    MobImageDistanceTransformBuilder& operator=(const MobImageDistanceTransformBuilder&) = delete;

    // Replaces every value by the squared distance to the nearest value that
    // reaches the threshold (1e9 where none is found).
    void compute(float* buffer, int width, int height, int depth, float threshold);

    // The distance image of a one-channel image, in pixels.
    static void build(MobImage<float>& destination, MobImage<float> source, float threshold);
    static MobImage<float> build(MobImage<float> source, float threshold);
    // In place on a buffer: squared distances, as compute.
    static void build(float* buffer, int width, int height, int depth, float threshold);

    struct Cell {
        float ax, ay, az, d2;
    };

    bool allocate(int width, int height, int depth);
    void initialize(const float* buffer, float threshold);
    void propagate();

private:
    void freeGrid();
    inline void update(Cell& c, int x, int y, int z, int ox, int oy, int oz) const;

    Cell*** mPlanes = nullptr;
    Cell** mRows = nullptr;
    Cell* mCells = nullptr;
    int mWidth = 0, mHeight = 0, mDepth = 0;
};
