/*
 * Keeps a keypoint's descriptor arrays in step with its orientation count and defines the sort
 * order of keypoints.
 */
#include "DozuViD/MultiMatch/Vivov/VivovKeypoint.h"

#include <algorithm>

namespace DozuViD {

VivovKeypoint::VivovKeypoint(float x, float y, std::int32_t octave, std::int32_t level)
    : mX(x), mY(y), mFractionalLevel(static_cast<float>(level)), mLevel(level), mOctave(octave)
{
}

VivovKeypoint::~VivovKeypoint() { freeDescriptors(); }

void VivovKeypoint::freeDescriptors()
{
    for (float*& d : mDescriptors) {
        delete[] d;
        d = nullptr;
    }
}

void VivovKeypoint::setOrientations(int count, const float* angles)
{
    mOrientationCount = std::max(0, std::min(count, kMaxOrientations));
    for (int i = 0; i < mOrientationCount; ++i)
        mOrientations[i] = angles[i];
    // Arrays exist per angle, so once a length is set a new count needs new ones; their old
    // contents are lost.
    if (mDescriptorLength > 0)
        allocateDescriptors(mDescriptorLength);
}

void VivovKeypoint::allocateDescriptors(int length)
{
    // Empties all four slots first, so going from 4 angles to 2 leaves slots 2 and 3 null.
    freeDescriptors();
    mDescriptorLength = std::max(0, length);
    for (int i = 0; i < mOrientationCount; ++i)
        mDescriptors[i] = new float[static_cast<std::size_t>(mDescriptorLength)];
}

bool VivovKeypoint::lessByResponse(const VivovKeypoint* a, const VivovKeypoint* b)
{
    // Exact comparison: only equal responses fall through to x and then y, which keeps ties in a
    // repeatable order.
    if (a->mResponse != b->mResponse)
        return a->mResponse > b->mResponse;
    if (a->mX != b->mX)
        return a->mX < b->mX;
    return a->mY < b->mY;
}

} // namespace DozuViD
