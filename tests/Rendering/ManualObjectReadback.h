#pragma once
// Reads back what a manual object holds: its sections' vertex and index
// counts and the positions and tangents of a section's vertices.
#include <vector>

#include <OgreVector.h>

namespace Ogre {
class ManualObject;
}

namespace RenderingTest {

std::size_t sectionCount(const Ogre::ManualObject& object);
std::size_t vertexCount(const Ogre::ManualObject& object, std::size_t section);
// Zero for a section drawn without indices.
std::size_t indexCount(const Ogre::ManualObject& object, std::size_t section);
std::vector<Ogre::Vector3> positions(const Ogre::ManualObject& object, std::size_t section);
std::vector<Ogre::Vector3> tangents(const Ogre::ManualObject& object, std::size_t section);

} // namespace RenderingTest
