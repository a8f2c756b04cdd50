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
    mData.resize(mCapacity * mVertexSize);
}

PointListWriter::~PointListWriter() = default;

void PointListWriter::add(const Ogre::Vector3& position, const Ogre::ColourValue& colour, const Ogre::Vector3& normal)
{
    VESK_THROW_CHECK(!mFinished && mCount < mCapacity, "A point list of %zu points is full or finished.", mCapacity);
    // ManualObject's order: position, normal, colour.
    unsigned char* vertex = mData.data() + mCount * mVertexSize;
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
    VESK_THROW_CHECK(!mFinished, "A point list is finished once.");
    mFinished = true;
    if (mCount == 0)
        return;
    // ManualObject makes the section with the farthest vertex alone, which
    // gives it the declaration and the radius; then the section gets the
    // buffer ManualObject would have made, uploaded the way it uploads.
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
    std::vector<unsigned char> theirs(mVertexSize);
    made->readData(0, mVertexSize, theirs.data());
    VESK_THROW_CHECK(std::memcmp(theirs.data(), mData.data() + mFarthest * mVertexSize, mVertexSize) == 0,
                     "ManualObject lays a point vertex out otherwise.");
    const Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        mVertexSize, mCapacity, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    buffer->writeData(0, mCount * mVertexSize, mData.data(), true);
    std::vector<unsigned char>().swap(mData);
    vertices->vertexBufferBinding->setBinding(0, buffer);
    vertices->vertexCount = mCount;
    Ogre::AxisAlignedBox box = object.getBoundingBox();
    box.merge(mBox);
    object.setBoundingBox(box);
}
