#pragma once
// Exact Euclidean distance transform in linear time (Felzenszwalb and
// Huttenlocher): the distance to the nearest feature along one axis, then
// the lower envelope of parabolas along each further axis. Depth 1 is a
// plane, a deeper image a volume.
#include "MobCuda/MobImage.h"

class MobImageDistanceTransformBuilder {
public:
    MobImageDistanceTransformBuilder() = default;
    ~MobImageDistanceTransformBuilder() { freeGrid(); }
    MobImageDistanceTransformBuilder(const MobImageDistanceTransformBuilder&) = delete;
    MobImageDistanceTransformBuilder& operator=(const MobImageDistanceTransformBuilder&) = delete;

    // Replaces every value by the squared distance to the nearest value that
    // reaches the threshold, at most 1e9 (also where there is none).
    void compute(float* buffer, int width, int height, int depth, float threshold);

    // The distance image of a one-channel image, in pixels.
    static void build(MobImage<float>& destination, MobImage<float> source, float threshold);
    static MobImage<float> build(MobImage<float> source, float threshold);
    // In place on a buffer: squared distances, as compute.
    static void build(float* buffer, int width, int height, int depth, float threshold);

    // Internal steps of compute, in place on its buffer: the working memory,
    // the features (0) and the other cells, and the passes that leave the
    // squared distances.
    bool allocate(int width, int height, int depth);
    void initialize(float* buffer, float threshold);
    void propagate(float* buffer);

private:
    void freeGrid();

    // Squared distances over the first two axes of a volume.
    double* mPlaneDistance = nullptr;
    // One line's values and its result, and the envelope's parabolas and
    // the bounds of their ranges.
    double* mLine = nullptr;
    int* mParabolas = nullptr;
    double* mBounds = nullptr;
    int mWidth = 0, mHeight = 0, mDepth = 0;
};
