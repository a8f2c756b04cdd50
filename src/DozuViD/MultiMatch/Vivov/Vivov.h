#pragma once
// The scale-space keypoint detector: a Gaussian scale space octave by
// octave, scale-normalised Laplacian responses, extrema among 26 neighbours
// refined by a quadratic fit, the strongest maxKeypoints kept. One stack of
// Gaussian levels per octave stays for the descriptor stage, unless the
// detection describes its records itself.
#include <mutex>
#include <utility>
#include <vector>

#include "DozuViD/MultiMatch/Vivov/VivovKeypoint.h"
#include "DozuViD/MultiMatch/Vivov/VivovParameters.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/BitArray2d.h"

template <class T>
class MobDeviceImage;

namespace DozuViD {

// Records appended by the refiner's row jobs.
struct VivovOutput {
    std::mutex mutex;
    std::vector<VivovKeypoint*> records;
};

class Vivov {
public:
    explicit Vivov(const VivovParameters& parameters);
    ~Vivov();
    Vivov(const Vivov&) = delete;
    Vivov& operator=(const Vivov&) = delete;

    const VivovParameters& getParameters() const { return mParameters; }

    // Host image of one plane and one channel, values in [0, 1]; a mask of
    // zero width or height means no mask.
    void detect(const MobImage<float>& image, const VeskCore::BitArray2d& mask);
    // The same, dropping the caller's handle on the image once the first
    // level is blurred (the image is freed then unless shared elsewhere).
    void detectReleasing(MobImage<float>& image, const VeskCore::BitArray2d& mask);
    void detectGpu(const MobDeviceImage<float>& image, const VeskCore::BitArray2d& mask);
    // detectReleasing, then the orientations, descriptors and labels of the
    // selected records, without stacks: detection keeps only the Gaussian
    // level it blurs from and the one it blurs into, three response planes,
    // level 0 of the first octave and the two levels each later octave
    // starts from; from these the Gaussian levels are blurred again into
    // four planes and the records described from their level's plane each
    // time the planes are full. Records, descriptors and order equal those
    // of detect and computeDescriptors.
    void detectDescribing(MobImage<float>& image, const VeskCore::BitArray2d& mask);

    // Orientations, descriptors and labels of every record without one;
    // releases the stacks. After detectDescribing the first call has nothing
    // left to do.
    void computeDescriptors();

    // (incremental sigma, absolute sigma) of level L of octave o.
    std::pair<double, double> levelSigma(int octave, int level) const;
    void blurLevel(const MobImage<float>& source, MobImage<float>& scratch, MobImage<float>& destination, int octave,
                   int level) const;
    void computeResponse(const MobImage<float>& level, MobImage<float>& response, int octave, int levelIndex) const;
    void blurLevelGpu(const MobDeviceImage<float>& source, MobDeviceImage<float>& scratch,
                      MobDeviceImage<float>& destination, int octave, int level) const;
    void computeResponseGpu(const MobDeviceImage<float>& level, MobDeviceImage<float>& response, int octave,
                            int levelIndex) const;

    // Marks (1) of the extrema of the middle plane against its neighbours.
    static MobImage<unsigned char> findLocalMaxima(const MobImage<float>& ring, const MobImage<unsigned char>& mask,
                                                   float sx, float sy, float threshold, int middle);
    static MobDeviceImage<unsigned char> findLocalMaximaGpu(const MobDeviceImage<float>& ring,
                                                            const MobDeviceImage<unsigned char>& mask, float sx,
                                                            float sy, float threshold, int middle);
    std::vector<VivovKeypoint*> refineLocalMaxima(const MobImage<float>& ring, const MobImage<unsigned char>& marks,
                                                  int middle, int octave, int level) const;

    // Lookup map of the next octave's w x h image into the current one,
    // halved exactly: pixel x samples 2 x + 0.5, where the refiner puts it.
    // An odd last row or column is dropped.
    static MobImage<float> octaveHalvingMap(unsigned int w, unsigned int h);

    std::vector<VivovKeypoint*>& getKeypoints() { return mKeypoints; }
    const std::vector<VivovKeypoint*>& getKeypoints() const { return mKeypoints; }
    std::vector<MobImage<float>>& getStacks() { return mStacks; }

private:
    // Without stacks, bases receives Gaussian levels 0 and 1 of every octave
    // (2 o and 2 o + 1), but only level 0 of the first octave.
    void detectLevels(const MobImage<float>& image, const VeskCore::BitArray2d& mask, MobImage<float>* release,
                      std::vector<MobImage<float>>* bases);
    void select();
    // Describes the records octave by octave from the bases, releasing them.
    void describeFromBases(std::vector<MobImage<float>>& bases);

    VivovParameters mParameters;
    std::vector<VivovKeypoint*> mKeypoints;
    std::vector<MobImage<float>> mStacks;
    bool mDescribed = false;
};

// Quadratic refinement of the extremum marked at the record's position.
bool refineExtremum(VivovKeypoint& record, const MobImage<float>& ring, int level, int middle, float threshold,
                    float edgeRatio, float levelStep, int maxRefineSteps);

// Row blocks for the row jobs of an image of height h (rows first..last-1).
std::vector<std::pair<unsigned int, unsigned int>> rowBlocks(unsigned int first, unsigned int last);

} // namespace DozuViD
