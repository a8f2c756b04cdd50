/*
 * Holds one keypoint and converts its position and scale from detection-image pixels to the grid
 * of its octave. The record owns its descriptor arrays. Orientations are set first, because their
 * count decides how many arrays allocateDescriptors creates; descriptor values and labels are then
 * filled in by orientation index. The octave getters compute from the stored position on each
 * call, so changing the octave changes their results and not the position.
 */
#pragma once
// A scale-space keypoint: position and scale in detection-image pixels,
// response, level, up to four orientations with a descriptor and a label each.
#include <cmath>
#include <cstdint>

namespace DozuViD {

class VivovKeypoint {
public:
    static constexpr int kMaxOrientations = 4;

    VivovKeypoint(float x, float y, std::int32_t octave, std::int32_t level);
    ~VivovKeypoint();
    // A copy would share the raw descriptor arrays, and both destructors would delete them.
    VivovKeypoint(const VivovKeypoint&) = delete;
    VivovKeypoint& operator=(const VivovKeypoint&) = delete;

    float getX() const { return mX; }
    float getY() const { return mY; }
    void setX(float x) { mX = x; }
    void setY(float y) { mY = y; }
    // At octave resolution: the octave's pixel whose centre is at (x, y).
    float getOctaveX() const { return (mX + 0.5f) / octaveFactor() - 0.5f; }
    float getOctaveY() const { return (mY + 0.5f) / octaveFactor() - 0.5f; }
    // Sigma is a length, so it is only divided; the half-pixel shift belongs to positions.
    float getOctaveSigma() const { return mSigma / octaveFactor(); }
    unsigned char getValid() const { return mValid; }
    void setValid(unsigned char valid) { mValid = valid; }
    float getSigma() const { return mSigma; }
    void setSigma(float sigma) { mSigma = sigma; }
    float getResponse() const { return mResponse; }
    void setResponse(float response) { mResponse = response; }
    float getFractionalLevel() const { return mFractionalLevel; }
    void setFractionalLevel(float level) { mFractionalLevel = level; }
    std::int32_t getLevel() const { return mLevel; }
    // Leaves the fractional level alone; the two start equal in the constructor and are set
    // separately afterwards.
    void setLevel(std::int32_t level) { mLevel = level; }
    std::int32_t getOctave() const { return mOctave; }
    void setOctave(std::int32_t octave) { mOctave = octave; }

    std::int32_t getOrientationCount() const { return mOrientationCount; }
    float getOrientation(int i) const { return mOrientations[i]; }
    // Keeps min(count, 4) angles; reallocates descriptors already sized.
    void setOrientations(int count, const float* angles);
    std::int32_t getDescriptorLength() const { return mDescriptorLength; }
    // Replaces existing arrays by uninitialised ones, one per current orientation; a negative
    // length counts as 0.
    void allocateDescriptors(int length);
    // Null until an array has been allocated for orientation i; the record keeps ownership.
    float* getDescriptor(int i) { return mDescriptors[i]; }
    const float* getDescriptor(int i) const { return mDescriptors[i]; }
    unsigned char getLabel(int i) const { return mLabels[i]; }
    void setLabel(int i, unsigned char label) { mLabels[i] = label; }

    // Larger response first; then smaller x, then smaller y.
    static bool lessByResponse(const VivovKeypoint* a, const VivovKeypoint* b);

private:
    // Two to the power of the octave: octave 2 gives 4, so x = 5.5 becomes 6 / 4 - 0.5 = 1.0;
    // octave -1 gives 0.5.
    float octaveFactor() const { return std::ldexp(1.0f, mOctave); }
    void freeDescriptors();

    float mX;
    float mY;
    unsigned char mValid = 1;
    std::int32_t mOrientationCount = 0;
    float mOrientations[kMaxOrientations] = {0, 0, 0, 0};
    float mSigma = 0.0f;
    float mResponse = 0.0f;
    float mFractionalLevel;
    std::int32_t mDescriptorLength = 0;
    float* mDescriptors[kMaxOrientations] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t mLevel;
    std::int32_t mOctave;
    unsigned char mLabels[kMaxOrientations] = {0, 0, 0, 0};
};

} // namespace DozuViD
