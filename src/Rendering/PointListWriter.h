#pragma once
// A point list packed into its vertex layout and made one section of a
// ManualObject: the vertices, bounds, radius and vertex buffer its
// per-vertex calls (position, normal, colour) give, without their cost per
// vertex and their larger staging copy. The vertex is a position, the
// normal when asked for, and the colour packed as ManualObject packs it;
// finish checks that layout against the section ManualObject makes.
// Given the points' positions as floats already (x y z of each point, in
// the order they are added), the section reads them in place where the GL
// can (PinnedBuffer), and the other parts from the writer's own buffer,
// handed over to the GL the same way: no copy of either.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <OgreAxisAlignedBox.h>
#include <OgreColourValue.h>
#include <OgreRenderOperation.h>
#include <OgreVector.h>

namespace Ogre {
class ManualObject;
}

class PointListWriter {
public:
    // Room for at most capacity points. positions, when given, are those
    // of the points to come (at least capacity of them); each point added
    // must have its position from there. They must stay valid and unchanged
    // while a pinned section may be drawn.
    PointListWriter(std::size_t capacity, bool normals, const float* positions = nullptr);
    ~PointListWriter();
    PointListWriter(const PointListWriter&) = delete;
    PointListWriter& operator=(const PointListWriter&) = delete;

    void add(const Ogre::Vector3& position, const Ogre::ColourValue& colour)
    {
        add(position, colour, Ogre::Vector3::ZERO);
    }
    void add(const Ogre::Vector3& position, const Ogre::ColourValue& colour, const Ogre::Vector3& normal);
    // Adds count points, point i from at(i, position, colour, normal) with
    // the normal preset to zero, on several threads: the same list as count
    // calls of add in order. at must be safe to call from several threads.
    using PointAt = std::function<void(std::size_t, Ogre::Vector3&, Ogre::ColourValue&, Ogre::Vector3&)>;
    void addEach(std::size_t count, const PointAt& at);

    // Adds count points whose positions are the given ones (a writer made
    // with positions and without normals), on several threads:
    // colours(first, end, out) writes the colours of points first .. end - 1
    // (counted from this call's first) packed as ManualObject packs them,
    // colourOf(i) gives point i's colour. The same list as count calls of
    // add with those colours in order.
    using PackedColours = std::function<void(std::size_t, std::size_t, Ogre::RGBA*)>;
    using ColourOf = std::function<Ogre::ColourValue(std::size_t)>;
    void addPacked(std::size_t count, const PackedColours& colours, const ColourOf& colourOf);

    // finish makes a point list (of at least this many points) as this many
    // sections, in order, over its one vertex buffer: each later part's
    // vertices start past 0, and PointListFlush flushes the GL before it, so
    // that a software rasteriser draws the parts before meanwhile.
    void setParts(std::size_t parts) { mParts = parts > 0 ? parts : 1; }

    std::size_t size() const { return mCount; }
    // After finish: whether the section reads the given positions in place.
    bool pinned() const { return mPinned; }
    // After finish: the memory a pinned section reads its other parts from
    // (null when it has none). Whoever draws the section keeps it until the
    // section is cleared.
    std::shared_ptr<const void> pinnedParts() const { return mPinnedParts; }

    // Ends the writing and adds the points as a new point-list section of
    // object, as begin, the per-vertex calls and end would; no section
    // when no point was added. A triangle list's vertices come the same
    // way, the caller adding the indices to the section.
    void finish(Ogre::ManualObject& object, const std::string& material, const std::string& group,
                Ogre::RenderOperation::OperationType operation = Ogre::RenderOperation::OT_POINT_LIST);

private:
    void write(std::size_t index, const Ogre::Vector3& position, const Ogre::ColourValue& colour,
               const Ogre::Vector3& normal);

    std::size_t mCapacity;
    bool mNormals;
    const float* mPositions;
    std::size_t mVertexSize;
    // The bytes of a vertex kept here: all of them, or those after the
    // position when the positions are given.
    std::size_t mStagedSize;
    bool mPinned = false;
    std::size_t mCount = 0;
    std::size_t mParts = 1;
    bool mFinished = false;
    std::unique_ptr<unsigned char[]> mData;
    std::shared_ptr<const void> mPinnedParts;
    Ogre::AxisAlignedBox mBox;
    // The vertex farthest from the origin (its length is the radius).
    std::size_t mFarthest = 0;
    float mFarthestSquared = -1.0f;
    Ogre::Vector3 mFarthestPosition, mFarthestNormal;
    Ogre::ColourValue mFarthestColour;
};
