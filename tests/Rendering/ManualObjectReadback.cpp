/*
 * Reads geometry back from a manual object's hardware buffers, so that tests can compare what was
 * really uploaded. Positions and tangents share one reader that differs only in the vertex element
 * looked up, while the counts come straight from the section's render operation. A section index
 * must be below sectionCount.
 */
#include "Rendering/ManualObjectReadback.h"

#include <Ogre.h>

namespace RenderingTest {

namespace {

std::vector<Ogre::Vector3> readElement(const Ogre::ManualObject& object, std::size_t section,
                                       Ogre::VertexElementSemantic semantic)
{
    std::vector<Ogre::Vector3> result;
    const Ogre::VertexData* data = object.getSection(unsigned(section))->getRenderOperation()->vertexData;
    const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(semantic);
    // A section without this element gives an empty list, not an error.
    if (!element)
        return result;
    const Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(element->getSource());
    // The guard keeps the buffer locked for reading until the function returns, which keeps the
    // base pointer valid throughout the loop.
    Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    const auto* base = static_cast<const unsigned char*>(lock.pData);
    for (std::size_t i = 0; i < data->vertexCount; ++i) {
        float* values = nullptr;
        // Steps by the whole vertex size, as other elements may lie between; OGRE then adds this
        // element's own offset.
        element->baseVertexPointerToElement(const_cast<unsigned char*>(base + i * buffer->getVertexSize()), &values);
        // Takes the element to be at least three floats.
        result.emplace_back(values[0], values[1], values[2]);
    }
    return result;
}

} // namespace

std::size_t sectionCount(const Ogre::ManualObject& object) { return object.getNumSections(); }

std::size_t vertexCount(const Ogre::ManualObject& object, std::size_t section)
{
    return object.getSection(unsigned(section))->getRenderOperation()->vertexData->vertexCount;
}

std::size_t indexCount(const Ogre::ManualObject& object, std::size_t section)
{
    const Ogre::RenderOperation* operation = object.getSection(unsigned(section))->getRenderOperation();
    return operation->useIndexes && operation->indexData ? operation->indexData->indexCount : 0;
}

std::vector<Ogre::Vector3> positions(const Ogre::ManualObject& object, std::size_t section)
{
    return readElement(object, section, Ogre::VES_POSITION);
}

std::vector<Ogre::Vector3> tangents(const Ogre::ManualObject& object, std::size_t section)
{
    return readElement(object, section, Ogre::VES_TANGENT);
}

} // namespace RenderingTest
