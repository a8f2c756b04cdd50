#pragma once
// Exact Euclidean distance transform in linear time (Felzenszwalb and
// Huttenlocher): the distance to the nearest feature along one axis, then
// the lower envelope of parabolas along each further axis. Depth 1 is a
// plane, a deeper image a volume. The passes share the lines out over the
// OpenMP threads; the result does not depend on their number.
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
    static MobImage<float> distanceImage(MobImage<float> source, float threshold) { return build(source, threshold); }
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
    void writeRow(float* row, const double* squares) const;

    // Squared distances over the first two axes of a volume.
    double* mPlaneDistance = nullptr;
    // build: the first pass takes the features from mSource (its threshold
    // and undefined value), the last the square roots of the values other
    // than mUndefined.
    const float* mSource = nullptr;
    float mThreshold = 0.0f;
    float mUndefined = 0.0f;
    bool mRoots = false;
    int mWidth = 0, mHeight = 0, mDepth = 0;
};
