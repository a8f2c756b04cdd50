#pragma once
// A point list packed into its vertex layout and made one section of a
// ManualObject: the vertices, bounds, radius and vertex buffer its
// per-vertex calls (position, normal, colour) give, without their cost per
// vertex and their larger staging copy. The vertex is a position, the
// normal when asked for, and the colour packed as ManualObject packs it;
// finish checks that layout against the section ManualObject makes.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <OgreAxisAlignedBox.h>
#include <OgreColourValue.h>
#include <OgreVector.h>

namespace Ogre {
class ManualObject;
}

class PointListWriter {
public:
    // Room for at most capacity points.
    PointListWriter(std::size_t capacity, bool normals);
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

    std::size_t size() const { return mCount; }

    // Ends the writing and adds the points as a new point-list section of
    // object, as begin, the per-vertex calls and end would; no section
    // when no point was added.
    void finish(Ogre::ManualObject& object, const std::string& material, const std::string& group);

private:
    void write(std::size_t index, const Ogre::Vector3& position, const Ogre::ColourValue& colour,
               const Ogre::Vector3& normal);

    std::size_t mCapacity;
    bool mNormals;
    std::size_t mVertexSize;
    std::size_t mCount = 0;
    bool mFinished = false;
    std::vector<unsigned char> mData;
    Ogre::AxisAlignedBox mBox;
    // The vertex farthest from the origin (its length is the radius).
    std::size_t mFarthest = 0;
    float mFarthestSquared = -1.0f;
    Ogre::Vector3 mFarthestPosition, mFarthestNormal;
    Ogre::ColourValue mFarthestColour;
};
