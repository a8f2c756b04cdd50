#include "Rendering/PointListWriter.h"

#include <cstring>
#include <vector>

#include <OgreHardwareBufferManager.h>
#include <OgreManualObject.h>

#include "VeskCore/Assert.h"

namespace {

constexpr std::size_t kPositionBytes = 3 * sizeof(float);
constexpr std::size_t kNormalBytes = 3 * sizeof(float);
constexpr std::size_t kColourBytes = sizeof(Ogre::RGBA);

} // namespace

PointListWriter::PointListWriter(std::size_t capacity, bool normals)
    : mCapacity(capacity), mNormals(normals),
      mVertexSize(kPositionBytes + (normals ? kNormalBytes : 0) + kColourBytes)
{
    if (mCapacity == 0)
        return;
    mBuffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        mVertexSize, mCapacity, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    mData = static_cast<unsigned char*>(mBuffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
}

PointListWriter::~PointListWriter()
{
    if (mData)
        mBuffer->unlock();
}

void PointListWriter::add(const Ogre::Vector3& position, const Ogre::ColourValue& colour, const Ogre::Vector3& normal)
{
    VESK_THROW_CHECK(mData && mCount < mCapacity, "A point list of %zu points is full or finished.", mCapacity);
    // ManualObject's order: position, normal, colour.
    unsigned char* vertex = mData + mCount * mVertexSize;
    const float p[3] = {position.x, position.y, position.z};
    std::memcpy(vertex, p, kPositionBytes);
    vertex += kPositionBytes;
    if (mNormals) {
        const float n[3] = {normal.x, normal.y, normal.z};
        std::memcpy(vertex, n, kNormalBytes);
        vertex += kNormalBytes;
    }
    const Ogre::RGBA packed = colour.getAsBYTE();
    std::memcpy(vertex, &packed, kColourBytes);
    mBox.merge(position);
    // The largest squared length is the largest length (ManualObject takes the root).
    const float squared = position.squaredLength();
    if (squared > mFarthestSquared) {
        mFarthestSquared = squared;
        mFarthest = mCount;
        mFarthestPosition = position;
        mFarthestNormal = normal;
        mFarthestColour = colour;
    }
    ++mCount;
}

void PointListWriter::finish(Ogre::ManualObject& object, const std::string& material, const std::string& group)
{
    if (mData) {
        mBuffer->unlock();
        mData = nullptr;
    }
    if (mCount == 0)
        return;
    // ManualObject makes the section with the farthest vertex alone, which
    // gives it the declaration and the radius; the buffer then takes its place.
    object.estimateVertexCount(1);
    object.begin(material, Ogre::RenderOperation::OT_POINT_LIST, group);
    object.position(mFarthestPosition);
    object.colour(mFarthestColour);
    if (mNormals)
        object.normal(mFarthestNormal);
    Ogre::ManualObject::ManualObjectSection* section = object.end();
    VESK_THROW_CHECK(section, "ManualObject made no section for a point.");
    Ogre::VertexData* vertices = section->getRenderOperation()->vertexData;
    const Ogre::HardwareVertexBufferSharedPtr made = vertices->vertexBufferBinding->getBuffer(0);
    VESK_THROW_CHECK(vertices->vertexCount == 1 && made->getVertexSize() == mVertexSize,
                     "ManualObject's point vertex has %zu bytes, not %zu.", std::size_t(made->getVertexSize()),
                     mVertexSize);
    std::vector<unsigned char> theirs(mVertexSize), ours(mVertexSize);
    made->readData(0, mVertexSize, theirs.data());
    mBuffer->readData(mFarthest * mVertexSize, mVertexSize, ours.data());
    VESK_THROW_CHECK(theirs == ours, "ManualObject lays a point vertex out otherwise.");
    vertices->vertexBufferBinding->setBinding(0, mBuffer);
    vertices->vertexCount = mCount;
    Ogre::AxisAlignedBox box = object.getBoundingBox();
    box.merge(mBox);
    object.setBoundingBox(box);
}
