#pragma once
// One keypoint of one photograph: position, scale, orientation, a 128-float
// descriptor, a 128-bit signature and the links to matched keypoints of other
// photographs (conjugates). The record owns only its descriptor and
// signature; camera, point and conjugates are borrowed.
//
// A keypoint has exactly one owner: its camera's keypoint vector until track
// building hands it to a point, then that point. Moving it between owners is
// the caller's business (Point::addFeaturePoint takes it away from any other
// point).
#include <cstdint>
#include <list>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class Camera;
class Point;

class FeaturePointFrame {
public:
    static constexpr int kDescriptorSize = 128;

    // descriptor may be null (all zero) or point to at least 128 floats.
    FeaturePointFrame(VeskCore::Pointer0<Camera> camera, float x, float y, float scale, float orientation,
                      const float* descriptor, float response, bool valid, unsigned char label);
    virtual ~FeaturePointFrame();
    FeaturePointFrame(const FeaturePointFrame&) = delete;
    FeaturePointFrame& operator=(const FeaturePointFrame&) = delete;

    Camera* getCamera() const { return mCamera; }
    void setCamera(Camera* camera) { mCamera = camera; }
    Point* getPoint() const { return mPoint; }
    void setPoint(Point* point) { mPoint = point; }

    float getX() const { return mX; }
    float getY() const { return mY; }
    void scaleCoordinates(float sx, float sy);
    // Squared distance below 0.01 pixels squared.
    bool isSamePosition(const FeaturePointFrame& other) const;

    float getScale() const { return mScale; }
    float getOrientation() const { return mOrientation; }
    float getResponse() const { return mResponse; }
    void setResponse(float response) { mResponse = response; }
    bool isValid() const { return mValid; }
    unsigned char isProcessed() const { return mProcessed; }
    void setProcessed(unsigned char processed) { mProcessed = processed; }
    unsigned char getLabel() const { return mLabel; }
    unsigned char getClassByte() const { return mLabel; }
    std::int32_t getCameraId() const { return mCameraId; }
    void setCameraId(std::int32_t id) { mCameraId = id; }
    std::int32_t getSerial() const { return mSerial; }
    // Camera id in the low 32 bits, serial in the high 32 bits.
    std::uint64_t getIds() const;

    float* getDescriptor() { return mDescriptor; }
    const float* getDescriptor() const { return mDescriptor; }
    int getDescriptorSize() const { return kDescriptorSize; }
    void allocateBuffers();
    void releaseBuffers();

    void addConjugate(FeaturePointFrame* other);
    void removeConjugate(FeaturePointFrame* other);
    std::list<FeaturePointFrame*>& getConjugates() { return mConjugates; }
    const std::list<FeaturePointFrame*>& getConjugates() const { return mConjugates; }

    // Dot products of the descriptors, clamped to at most 1: groups of four
    // summed pairwise, or lane by lane.
    float getDescriptorDotProduct(const FeaturePointFrame& other) const;
    float getDescriptorDotProductSse2(const FeaturePointFrame& other) const;

    // planes: 128 x 128 floats, plane i from float 128 i.
    void computeSignature(const float* planes);
    // Stores 16 bytes in reversed memory order.
    void setSignature(const unsigned char* bytes);
    const unsigned char* getSignature() const { return mSignature; }
    bool hasSignature() const;
    unsigned char getSignatureDistance(const FeaturePointFrame& other) const;

    // Breadth-first walk of the conjugate graph from this keypoint.
    int collectConnected(std::list<FeaturePointFrame*>& list);
    // The same after emptying the list.
    int collectTrack(std::list<FeaturePointFrame*>& list);
    // Keypoints of the connected set that lie on a cycle.
    int collectCycleKeypoints(std::list<FeaturePointFrame*>& list);

private:
    friend class ReconstructionCopy;
    static bool hasCycleThrough(FeaturePointFrame* node, FeaturePointFrame* parent, FeaturePointFrame* target);

    Camera* mCamera;
    Point* mPoint;
    float mX;
    float mY;
    std::list<FeaturePointFrame*> mConjugates;
    float mScale;
    float mOrientation;
    float mResponse;
    bool mValid;
    unsigned char mProcessed;
    unsigned char mVisited;
    unsigned char mLabel;
    std::int32_t mCameraId;
    std::int32_t mSerial;
    float* mDescriptor;
    unsigned char* mSignature;
};

} // namespace DozuViD
