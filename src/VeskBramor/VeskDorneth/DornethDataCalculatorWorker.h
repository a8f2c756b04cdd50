#pragma once
// Scores a chunk of samples: zero-mean normalised cross-correlation of the
// reference pixel's window with a window around the sample's position in the
// neighbour image (bilinear; rotated and scaled when the samples carry 8
// channels).
#include <cstdint>
#include <vector>

#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskDorneth {

class DornethDataCalculatorWorker : public VeskCore::WorkerThread {
public:
    // chunk: (first sample, 0, count, 1). An even window size counts as the
    // next odd one, the window the sums run over.
    DornethDataCalculatorWorker(const MobImage<float>& referenceImage, const MobImage<float>& meanImage,
                                const MobImage<float>& neighbourImage, const ImageRegion& region, int windowSize,
                                const ImageRegion& chunk, std::int64_t totalSamples, const MobImage<float>& samples);
    ~DornethDataCalculatorWorker() override;
    void run() override;

    // Scores the samples [first, end); each sample's result does not depend
    // on the range it is scored in.
    void score(std::int64_t first, std::int64_t end);

    // The centred reference windows of one region row, read once for the
    // scorers of all neighbours: start() empties it for pixels [x0, x0 +
    // width) of row y.
    struct ReferenceRow {
        void start(int row, int firstX, int width, int windowSize);
        int y = -1;
        int x0 = 0;
        int area = 0;
        std::vector<float> windows;
        std::vector<float> means;
        std::vector<float> variances;
        std::vector<unsigned char> read;
    };
    // Where the reference windows of that row come from (none: read anew).
    void setReferenceRow(ReferenceRow* row) { mReferenceRow = row; }
    // Whether no pixel of the neighbour image is negative (undefined): a
    // sample's centre then needs only to lie on the image.
    void setNeighbourComplete(bool complete) { mNeighbourComplete = complete; }
    // The neighbour image's cornerImage, which rotated windows inside the
    // image then read their bilinear taps from (none: the image itself).
    void setNeighbourCorners(const MobImage<float>* corners) { mNeighbourCorners = corners; }
    // Pixel (x, y)'s bilinear corners (x, y), (x + 1, y), (x, y + 1) and
    // (x + 1, y + 1) side by side, indices clamped to the image: w x h x 4.
    static MobImage<float> cornerImage(const MobImage<float>& image);

private:
    void readReference(int x, int y, float* window);
    // The reference window's mean at (x, y), negative outside the region or
    // where it is undefined; otherwise the window is read into `window` and
    // centred, and its sum of squares goes to variance.
    float centreReference(int x, int y, float* window, float& variance);
    // The centred window of (x, y) from the reference row, or else read into
    // scratch; its mean (negative: none) and sum of squares.
    const float* referenceWindow(int x, int y, float* scratch, float& mean, float& variance);
    // Whether (gx, gy) lies on a defined pixel of the neighbour image.
    bool onNeighbour(float gx, float gy) const;

    MobImage<float> mReference;
    MobImage<float> mMean;
    MobImage<float> mNeighbour;
    ImageRegion mRegion;
    int mWindowSize;
    ImageRegion mChunk;
    std::int64_t mTotal;
    MobImage<float> mSamples;
    // Two scratch reference windows: the waiting group of samples keeps one.
    std::vector<float> mReferenceWindow;
    std::vector<float> mNeighbourWindow;
    ReferenceRow* mReferenceRow = nullptr;
    bool mNeighbourComplete = false;
    const MobImage<float>* mNeighbourCorners = nullptr;
};

} // namespace VeskDorneth
