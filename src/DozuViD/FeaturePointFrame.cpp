/*
 * Implements a keypoint that owns its descriptor and a 16-byte binary signature, and that links to
 * matching keypoints through raw pointers. Descriptors are compared by dot product, signatures by
 * the number of differing bits. The links form a graph that the collect methods walk to gather a
 * track or find the keypoints lying on cycles. These walks mark progress in the frames' own
 * mVisited flags, which must be zero at the start and are reset afterwards, so two walks must not
 * run over the same connected keypoints at once.
 */
#include "DozuViD/FeaturePointFrame.h"

#include "DozuViD/Camera.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Threads/Mutex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace DozuViD {

namespace {

VeskCore::Mutex& serialMutex()
{
    // A function-local static is built on first use, so frames constructed during static
    // initialization find a ready mutex.
    static VeskCore::Mutex mutex;
    return mutex;
}
std::int32_t gNextSerial = 0;

template <class T>
T* alignedZeroBlock(std::size_t bytes)
{
    // aligned_alloc expects a size that is a multiple of the alignment, and the block must be
    // released with std::free, as releaseBuffers does.
    void* p = std::aligned_alloc(16, bytes);
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

// Four products added pairwise, as a four-lane dot-product instruction does.
float dotGrouped(const float* a, const float* b)
{
    float sum = 0.0f;
    // Reads four entries per round, so kDescriptorSize must be a multiple of four.
    for (int i = 0; i < FeaturePointFrame::kDescriptorSize; i += 4) {
        const float low = a[i] * b[i] + a[i + 1] * b[i + 1];
        const float high = a[i + 2] * b[i + 2] + a[i + 3] * b[i + 3];
        sum += low + high;
    }
    return sum;
}

} // namespace

FeaturePointFrame::FeaturePointFrame(VeskCore::Pointer0<Camera> camera, float x, float y, float scale,
                                     float orientation, const float* descriptor, float response, bool valid,
                                     unsigned char label)
    : mCamera(camera.get()), mPoint(nullptr), mX(x), mY(y), mScale(scale), mOrientation(orientation),
      mResponse(response), mValid(valid), mProcessed(0), mVisited(0), mLabel(label), mCameraId(-1), mSerial(0),
      mDescriptor(nullptr), mSignature(nullptr)
{
    {
        VeskCore::MutexLocker lock(serialMutex());
        if (mCamera)
            mCameraId = mCamera->getId();
        mSerial = gNextSerial++;
    }
    allocateBuffers();
    if (descriptor)
        std::memcpy(mDescriptor, descriptor, sizeof(float) * kDescriptorSize);
}

FeaturePointFrame::~FeaturePointFrame()
{
    releaseBuffers();
    // Frames are unlinked through this frame's own list, so links must be kept in both directions:
    // a frame that points here without being listed would keep a dangling pointer.
    for (FeaturePointFrame* other : mConjugates)
        if (other && other != this)
            other->removeConjugate(this);
    mCamera = nullptr;
    mPoint = nullptr;
    mConjugates.clear();
}

void FeaturePointFrame::scaleCoordinates(float sx, float sy)
{
    mX *= sx;
    mY *= sy;
}

bool FeaturePointFrame::isSamePosition(const FeaturePointFrame& other) const
{
    const float dx = mX - other.mX;
    const float dy = mY - other.mY;
    const float squared = dx * dx + dy * dy;
    // The positions match when less than 0.1 apart: offsets 0.06 and 0.07 give 0.0085 and match,
    // while 0.08 and 0.07 give 0.0113 and do not.
    return static_cast<double>(squared) < 0.01;
}

std::uint64_t FeaturePointFrame::getIds() const
{
    // The inner casts to 32 bits stop a camera id of -1 from sign-extending over the serial. Id -1
    // with serial 5 gives 0x00000005FFFFFFFF.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(mCameraId)) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(mSerial)) << 32);
}

void FeaturePointFrame::allocateBuffers()
{
    releaseBuffers();
    mDescriptor = alignedZeroBlock<float>(sizeof(float) * kDescriptorSize);
    mSignature = alignedZeroBlock<unsigned char>(16);
}

void FeaturePointFrame::releaseBuffers()
{
    std::free(mDescriptor);
    std::free(mSignature);
    mDescriptor = nullptr;
    mSignature = nullptr;
}

void FeaturePointFrame::addConjugate(FeaturePointFrame* other)
{
    if (other == this) {
        VeskCore::logLine("Warning: adding the same keypoint as conjiugate");
        return;
    }
    // Adds one direction only; the caller links the other frame back.
    mConjugates.push_back(other);
}

void FeaturePointFrame::removeConjugate(FeaturePointFrame* other) { mConjugates.remove(other); }

float FeaturePointFrame::getDescriptorDotProduct(const FeaturePointFrame& other) const
{
    // Rounding can lift the product of two unit vectors slightly above 1, which would be outside
    // the domain of acos.
    return std::min(dotGrouped(mDescriptor, other.mDescriptor), 1.0f);
}

float FeaturePointFrame::getDescriptorDotProductSse2(const FeaturePointFrame& other) const
{
    const float* a = mDescriptor;
    const float* b = other.mDescriptor;
    float sum = 0.0f;
    for (int i = 0; i < kDescriptorSize; ++i)
        sum += a[i] * b[i];
    return std::min(sum, 1.0f);
}

// Bit i tells whether the descriptor lies on the positive side of plane i, so planes must hold
// kDescriptorSize rows of kDescriptorSize floats. Bit 10 is bit 2 of byte 1, which setSignature
// then stores at index 14.
void FeaturePointFrame::computeSignature(const float* planes)
{
    unsigned char bits[16] = {0};
    for (int i = 0; i < kDescriptorSize; ++i)
        if (dotGrouped(mDescriptor, planes + kDescriptorSize * i) > 0.0f)
            bits[i / 8] = static_cast<unsigned char>(bits[i / 8] | (1u << (i % 8)));
    setSignature(bits);
}

void FeaturePointFrame::setSignature(const unsigned char* bytes)
{
    for (int k = 0; k < 16; ++k)
        mSignature[k] = bytes[15 - k];
}

// All zero bytes, the state after allocation, count as no signature.
bool FeaturePointFrame::hasSignature() const
{
    for (int k = 0; k < 16; ++k)
        if (mSignature[k])
            return true;
    return false;
}

unsigned char FeaturePointFrame::getSignatureDistance(const FeaturePointFrame& other) const
{
    std::uint64_t a[2], b[2];
    std::memcpy(a, mSignature, 16);
    std::memcpy(b, other.mSignature, 16);
    return static_cast<unsigned char>(__builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]));
}

int FeaturePointFrame::collectConnected(std::list<FeaturePointFrame*>& list)
{
    mVisited = 1;
    list.push_back(this);
    // Breadth-first walk that uses the output list as its queue: appending to a std::list keeps
    // the iterator valid, and the new entries are reached in turn.
    for (auto it = list.begin(); it != list.end(); ++it)
        for (FeaturePointFrame* c : (*it)->mConjugates)
            if (c && !c->mVisited) {
                c->mVisited = 1;
                list.push_back(c);
            }
    for (FeaturePointFrame* k : list)
        k->mVisited = 0;
    return static_cast<int>(list.size());
}

int FeaturePointFrame::collectTrack(std::list<FeaturePointFrame*>& list)
{
    list.clear();
    return collectConnected(list);
}

// Depth-first search for a way back to target other than the edge just taken. In a triangle r, s,
// t started at s with parent and target r, the direct link from s to r is ignored, but t, whose
// parent is s, finds r and reports a cycle. A lone pair r, s reports none. Marks are left set for
// the caller to clear.
bool FeaturePointFrame::hasCycleThrough(FeaturePointFrame* node, FeaturePointFrame* parent, FeaturePointFrame* target)
{
    node->mVisited = 1;
    for (FeaturePointFrame* k : node->mConjugates) {
        if (!k)
            continue;
        if (!k->mVisited) {
            if (hasCycleThrough(k, node, target))
                return true;
        } else if (parent != target && k == target) {
            return true;
        }
    }
    return false;
}

// Appends to list without clearing it, so the returned size includes earlier entries.
int FeaturePointFrame::collectCycleKeypoints(std::list<FeaturePointFrame*>& list)
{
    std::list<FeaturePointFrame*> connected;
    collectConnected(connected);
    for (FeaturePointFrame* r : connected) {
        r->mVisited = 1;
        for (FeaturePointFrame* s : r->mConjugates) {
            if (!s)
                continue;
            const bool cycle = s->mVisited ? s == r : hasCycleThrough(s, r, r);
            if (cycle) {
                list.push_back(r);
                break;
            }
        }
        // Each start keypoint needs fresh marks, as the search leaves its own behind.
        for (FeaturePointFrame* k : connected)
            k->mVisited = 0;
    }
    return static_cast<int>(list.size());
}

} // namespace DozuViD
