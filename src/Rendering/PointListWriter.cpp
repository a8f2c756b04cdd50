/*
 * Collects points in a byte buffer of its own and hands them to a ManualObject in bulk. The add
 * methods append after mCount while tracking the bounding box and the farthest point. finish,
 * which may run once, lets OGRE build a section from that farthest vertex, compares the bytes with
 * its own, and swaps in the full buffers. Positions given by the caller are not staged: they are
 * used in place if they can be pinned, else merged in. At the end the list may be split into
 * sections that share the buffers.
 */
#include "Rendering/PointListWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <omp.h>

#include <OgreHardwareBufferManager.h>
#include <OgreManualObject.h>

#include "Rendering/PinnedBuffer.h"
#include "VeskCore/Assert.h"

namespace {

constexpr std::size_t kPositionBytes = 3 * sizeof(float);
constexpr std::size_t kNormalBytes = 3 * sizeof(float);
constexpr std::size_t kColourBytes = sizeof(Ogre::RGBA);
constexpr int kMostThreads = 4;

// A section of one point, as ManualObject makes it: it gives the section its
// vertex layout and the object its bounds and radius.
Ogre::ManualObject::ManualObjectSection* pointSection(Ogre::ManualObject& object, const std::string& material,
                                                      const std::string& group,
                                                      Ogre::RenderOperation::OperationType operation,
                                                      const Ogre::Vector3& position, const Ogre::ColourValue& colour,
                                                      const Ogre::Vector3* normal)
{
    object.begin(material, operation, group);
    object.position(position);
    object.colour(colour);
    if (normal)
        object.normal(*normal);
    // Ending the section is what makes its vertex buffer, which finish reads back.
    Ogre::ManualObject::ManualObjectSection* section = object.end();
    VESK_THROW_CHECK(section, "ManualObject made no section for a point.");
    return section;
}

} // namespace

// A whole vertex has 28 bytes with normals and 16 without. With given positions their 12 bytes are
// not staged, leaving 16 or 4 per point.
PointListWriter::PointListWriter(std::size_t capacity, bool normals, const float* positions)
    : mCapacity(capacity), mNormals(normals), mPositions(positions),
      mVertexSize(kPositionBytes + (normals ? kNormalBytes : 0) + kColourBytes),
      mStagedSize(mVertexSize - (positions ? kPositionBytes : 0))
{
    // Left unset: every point added writes all its bytes (zeroing it first
    // faulted the whole buffer in on one thread).
    mData.reset(new unsigned char[mCapacity * mStagedSize]);
}

PointListWriter::~PointListWriter() = default;

// Touches only the bytes of its own index and no counters, which lets the threads of addEach call
// it at the same time for different points.
void PointListWriter::write(std::size_t index, const Ogre::Vector3& position, const Ogre::ColourValue& colour,
                            const Ogre::Vector3& normal)
{
    // ManualObject's order: position, normal, colour.
    unsigned char* vertex = mData.get() + index * mStagedSize;
    // With given positions the staged vertex begins at the normal, or at the colour if there are
    // no normals.
    if (!mPositions) {
        const float p[3] = {position.x, position.y, position.z};
        std::memcpy(vertex, p, kPositionBytes);
        vertex += kPositionBytes;
    }
    if (mNormals) {
        const float n[3] = {normal.x, normal.y, normal.z};
        std::memcpy(vertex, n, kNormalBytes);
        vertex += kNormalBytes;
    }
    const Ogre::RGBA packed = colour.getAsBYTE();
    std::memcpy(vertex, &packed, kColourBytes);
}

// With given positions the position passed here is not stored; it feeds only the bounds and the
// farthest point. It has to equal the given one at the same index, since finish throws if they
// differ for the farthest point.
void PointListWriter::add(const Ogre::Vector3& position, const Ogre::ColourValue& colour, const Ogre::Vector3& normal)
{
    VESK_THROW_CHECK(!mFinished && mCount < mCapacity, "A point list of %zu points is full or finished.", mCapacity);
    write(mCount, position, colour, normal);
    mBox.merge(position);
    // The largest squared length is the largest length (ManualObject takes the root).
    const float squared = position.squaredLength();
    // Strictly greater, so the first of equally far points stays, as in the block versions.
    if (squared > mFarthestSquared) {
        mFarthestSquared = squared;
        mFarthest = mCount;
        mFarthestPosition = position;
        mFarthestNormal = normal;
        mFarthestColour = colour;
    }
    ++mCount;
}

// The callback runs on several threads at once, and blocks may finish in any order, so it must
// depend on nothing but its index and must not let an exception out of the parallel loop. It has
// to set position and colour; the normal is zero unless set.
void PointListWriter::addEach(std::size_t count, const PointAt& at)
{
    // Compares with the room left, because mCount + count could wrap around for a huge count,
    // while mCount never exceeds mCapacity.
    VESK_THROW_CHECK(!mFinished && count <= mCapacity - mCount, "A point list of %zu points cannot take %zu more.",
                     mCapacity, count);
    // Each block keeps its bounds and its farthest point (the first of
    // equal ones); merged in block order they are those of the points in order.
    struct Block {
        Ogre::AxisAlignedBox box;
        std::size_t farthest = 0;
        float farthestSquared = -1.0f;
        Ogre::Vector3 position, normal;
        Ogre::ColourValue colour;
    };
    constexpr std::size_t kBlock = 65536;
    const std::size_t base = mCount;
    // Rounded up: 100000 points make two blocks, of 65536 and 34464. A count of 0 makes none, and
    // the loops below do nothing.
    std::vector<Block> blocks((count + kBlock - 1) / kBlock);
    const long n = long(blocks.size());
    // Filling is bound by memory: beyond a few threads they only wait for
    // one another (on a busy machine a full team took twice one thread's time).
    const int threads = std::max(1, std::min(kMostThreads, omp_get_max_threads()));
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (long b = 0; b < n; ++b) {
        // Kept on the stack while filling: neighbouring blocks share cache lines.
        Block block;
        const std::size_t end = std::min(count, std::size_t(b + 1) * kBlock);
        for (std::size_t i = std::size_t(b) * kBlock; i < end; ++i) {
            Ogre::Vector3 position, normal = Ogre::Vector3::ZERO;
            Ogre::ColourValue colour;
            at(i, position, colour, normal);
            write(base + i, position, colour, normal);
            block.box.merge(position);
            const float squared = position.squaredLength();
            // The block starts at -1, so even a point at the origin, with squared length 0, is
            // taken.
            if (squared > block.farthestSquared) {
                block.farthestSquared = squared;
                block.farthest = base + i;
                block.position = position;
                block.normal = normal;
                block.colour = colour;
            }
        }
        // Each iteration writes its own slot, so no lock is needed.
        blocks[std::size_t(b)] = block;
    }
    // Runs on the calling thread after all blocks are done. If blocks 0 and 1 hold equally far
    // points, the strict comparison keeps the one from block 0, so the outcome does not depend on
    // thread timing.
    for (const Block& block : blocks) {
        mBox.merge(block.box);
        if (block.farthestSquared > mFarthestSquared) {
            mFarthestSquared = block.farthestSquared;
            mFarthest = block.farthest;
            mFarthestPosition = block.position;
            mFarthestNormal = block.normal;
            mFarthestColour = block.colour;
        }
    }
    // Changed only now: the threads worked from the base fixed before the loop.
    mCount += count;
}

// Both callbacks count points from the start of this call, not of the list. With 100 points
// already added, index 5 means slot 105 and the given position 105.
void PointListWriter::addPacked(std::size_t count, const PackedColours& colours, const ColourOf& colourOf)
{
    VESK_THROW_CHECK(!mFinished && count <= mCapacity - mCount, "A point list of %zu points cannot take %zu more.",
                     mCapacity, count);
    // Only then does a staged vertex consist of nothing but its colour, so the buffer is a plain
    // array the callback can fill directly.
    VESK_THROW_CHECK(mPositions && !mNormals && mStagedSize == kColourBytes,
                     "Packed colours go with given positions and no normals.");
    // As in addEach: each block's bounds and first farthest point, merged
    // in block order.
    struct Block {
        Ogre::AxisAlignedBox box;
        std::size_t farthest = 0;
        float farthestSquared = -1.0f;
    };
    constexpr std::size_t kBlock = 65536;
    const std::size_t base = mCount;
    std::vector<Block> blocks((count + kBlock - 1) / kBlock);
    const long n = long(blocks.size());
    const int threads = std::max(1, std::min(kMostThreads, omp_get_max_threads()));
    auto* packed = reinterpret_cast<Ogre::RGBA*>(mData.get()) + base;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (long b = 0; b < n; ++b) {
        Block block;
        const std::size_t first = std::size_t(b) * kBlock, end = std::min(count, first + kBlock);
        // Runs on several threads, each with its own range. It must fill all end - first entries,
        // as the buffer starts out uninitialised.
        colours(first, end, packed + first);
        for (std::size_t i = first; i < end; ++i) {
            const float* p = mPositions + 3 * (base + i);
            const Ogre::Vector3 position(p[0], p[1], p[2]);
            block.box.merge(position);
            const float squared = position.squaredLength();
            if (squared > block.farthestSquared) {
                block.farthestSquared = squared;
                block.farthest = base + i;
            }
        }
        blocks[std::size_t(b)] = block;
    }
    for (const Block& block : blocks) {
        mBox.merge(block.box);
        if (block.farthestSquared > mFarthestSquared) {
            mFarthestSquared = block.farthestSquared;
            mFarthest = block.farthest;
            const float* p = mPositions + 3 * block.farthest;
            mFarthestPosition = Ogre::Vector3(p[0], p[1], p[2]);
            mFarthestNormal = Ogre::Vector3::ZERO;
            // Called on the calling thread, only for a block that raises the maximum. Its result
            // must pack to the same bytes that the bulk callback wrote for this point, because
            // finish compares them.
            mFarthestColour = colourOf(block.farthest - base);
        }
    }
    mCount += count;
}

void PointListWriter::finish(Ogre::ManualObject& object, const std::string& material, const std::string& group,
                             Ogre::RenderOperation::OperationType operation)
{
    VESK_THROW_CHECK(!mFinished, "A point list is finished once.");
    // Set before the empty test, so an empty list is finished too; it adds no section to the
    // object.
    mFinished = true;
    if (mCount == 0)
        return;
    // ManualObject makes the section with the farthest vertex alone, which
    // gives it the declaration and the radius; then the section gets the
    // buffer ManualObject would have made, uploaded the way it uploads.
    object.estimateVertexCount(1);
    // Null without normals, so that the section gets no normal element and its vertex size
    // matches.
    const Ogre::Vector3* farthestNormal = mNormals ? &mFarthestNormal : nullptr;
    Ogre::ManualObject::ManualObjectSection* section =
        pointSection(object, material, group, operation, mFarthestPosition, mFarthestColour, farthestNormal);
    Ogre::VertexData* vertices = section->getRenderOperation()->vertexData;
    const Ogre::HardwareVertexBufferSharedPtr made = vertices->vertexBufferBinding->getBuffer(0);
    // The staged bytes are uploaded under OGRE's own vertex declaration, so a different stride
    // would make every vertex after the first read from the wrong place.
    VESK_THROW_CHECK(vertices->vertexCount == 1 && made->getVertexSize() == mVertexSize,
                     "ManualObject's point vertex has %zu bytes, not %zu.", std::size_t(made->getVertexSize()),
                     mVertexSize);
    // The vertex is read back and compared, since equal size does not prove equal order of the
    // elements. Given positions are compared from the caller's array, the rest from the staging,
    // which starts 12 bytes into OGRE's vertex in that case and at 0 otherwise.
    std::vector<unsigned char> theirs(mVertexSize);
    made->readData(0, mVertexSize, theirs.data());
    const unsigned char* farthest = mData.get() + mFarthest * mStagedSize;
    const std::size_t positionBytes = mVertexSize - mStagedSize;
    VESK_THROW_CHECK(std::memcmp(theirs.data() + positionBytes, farthest, mStagedSize) == 0 &&
                         (!mPositions ||
                          std::memcmp(theirs.data(), mPositions + 3 * mFarthest, kPositionBytes) == 0),
                     "ManualObject lays a point vertex out otherwise.");
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    // Null means the positions were not given or could not be pinned; both take the copying
    // branch.
    const Ogre::HardwareVertexBufferSharedPtr positions =
        mPositions ? PinnedBuffer::vertices(mPositions, kPositionBytes, mCount) : nullptr;
    if (positions) {
        // The positions in place (source 0, where ManualObject has them
        // first), the other parts in a buffer of their own (source 1).
        Ogre::VertexDeclaration* declaration = vertices->vertexDeclaration;
        for (unsigned short e = 0; e < declaration->getElementCount(); ++e) {
            const Ogre::VertexElement* element = declaration->getElement(e);
            if (element->getSemantic() == Ogre::VES_POSITION)
                continue;
            // The other elements move to source 1, and their offsets lose the 12 bytes of the
            // position: a normal goes from 12 to 0, and the colour behind it from 24 to 12.
            declaration->modifyElement(e, 1, element->getOffset() - kPositionBytes, element->getType(),
                                       element->getSemantic(), element->getIndex());
        }
        // The other parts are read where they were written, when the GL
        // takes them; else copied.
        Ogre::HardwareVertexBufferSharedPtr parts = PinnedBuffer::vertices(mData.get(), mStagedSize, mCount);
        if (parts) {
            // The buffer keeps reading this memory, so ownership moves to mPinnedParts; otherwise
            // the reset below would free it. The caller's positions likewise have to outlive their
            // pinned buffer.
            mPinnedParts = std::shared_ptr<const unsigned char>(mData.release(), std::default_delete<unsigned char[]>());
        } else {
            // The copy needs only mCount vertices, and the staging can be freed after it.
            parts = buffers.createVertexBuffer(mStagedSize, mCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
            parts->writeData(0, mCount * mStagedSize, mData.get(), true);
        }
        vertices->vertexBufferBinding->setBinding(0, positions);
        vertices->vertexBufferBinding->setBinding(1, parts);
        mPinned = true;
    } else {
        if (mPositions) {
            // Without pinning the positions join the other parts.
            std::unique_ptr<unsigned char[]> whole(new unsigned char[mCount * mVertexSize]);
            // Interleaves the two arrays. Without normals, point 2 gets its position in bytes 32
            // to 43 and its colour in 44 to 47.
            for (std::size_t i = 0; i < mCount; ++i) {
                std::memcpy(whole.get() + i * mVertexSize, mPositions + 3 * i, kPositionBytes);
                std::memcpy(whole.get() + i * mVertexSize + kPositionBytes, mData.get() + i * mStagedSize,
                            mStagedSize);
            }
            mData = std::move(whole);
        }
        // Sized for the capacity, but only mCount vertices are written; the vertex count set below
        // keeps drawing within those.
        const Ogre::HardwareVertexBufferSharedPtr buffer =
            buffers.createVertexBuffer(mVertexSize, mCapacity, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        buffer->writeData(0, mCount * mVertexSize, mData.get(), true);
        vertices->vertexBufferBinding->setBinding(0, buffer);
    }
    // Frees the staging once it has been copied; after pinning the parts it is already empty.
    mData.reset();
    vertices->vertexCount = mCount;
    // At least one point per part, as fewer points than parts would leave some sections empty.
    if (operation == Ogre::RenderOperation::OT_POINT_LIST && mParts > 1 && mCount >= mParts) {
        // Each later part is a section of the farthest vertex (the object's
        // bounds and radius stay), given the first one's layout and buffers.
        vertices->vertexCount = mCount / mParts;
        for (std::size_t k = 1; k < mParts; ++k) {
            Ogre::ManualObject::ManualObjectSection* part =
                pointSection(object, material, group, operation, mFarthestPosition, mFarthestColour, farthestNormal);
            Ogre::VertexData* partVertices = part->getRenderOperation()->vertexData;
            const Ogre::VertexDeclaration* declaration = vertices->vertexDeclaration;
            // A new section has OGRE's default layout with everything in source 0. After pinning,
            // the first section reads from two sources, so its element sources and offsets are
            // copied over.
            for (unsigned short e = 0; e < declaration->getElementCount(); ++e) {
                const Ogre::VertexElement* element = declaration->getElement(e);
                partVertices->vertexDeclaration->modifyElement(e, element->getSource(), element->getOffset(),
                                                               element->getType(), element->getSemantic(),
                                                               element->getIndex());
            }
            // Drops the section's own one-vertex buffer before it shares those of the first.
            partVertices->vertexBufferBinding->unsetAllBindings();
            for (const auto& [source, buffer] : vertices->vertexBufferBinding->getBindings())
                partVertices->vertexBufferBinding->setBinding(source, buffer);
            // Multiplying before dividing makes each part end where the next starts, with the
            // remainder spread: 10 points in 3 parts start at 0, 3 and 6 and hold 3, 3 and 4.
            partVertices->vertexStart = mCount * k / mParts;
            partVertices->vertexCount = mCount * (k + 1) / mParts - partVertices->vertexStart;
        }
    }
    // So far the object has seen only the farthest vertex, so its box would be too small and the
    // points could be culled while in view. Merging keeps what earlier sections added.
    Ogre::AxisAlignedBox box = object.getBoundingBox();
    box.merge(mBox);
    object.setBoundingBox(box);
}
