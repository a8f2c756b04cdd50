/*
 * Implements the streaming overrides for elements with a single engine link, so that their records
 * cannot drift apart. Saving and loading each note the stream position first and end by comparing
 * the bytes passed with linkedElementSize, which makes that function the reference for the layout.
 * Loading only reads the link; linkLinkedElement resolves it afterwards.
 */
#pragma once
// The record of an element that holds one engine object and a property
// list: the base record, the engine's link, and the properties from
// "Pelvar_0410" on. The element's own overrides call these with its members.
#include <cstdint>
#include <string>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/ElementProperties.h"
#include "Workspace/internal/StreamChecks.h"

namespace WorkspaceStream {

inline std::int64_t linkedElementSize(const VeskCore::Object& element, const std::string& version,
                                      const ElementProperties& properties)
{
    // The base is named outright because a virtual call would reach the element's override, which
    // calls this function again without end. The 4 bytes are the engine's link.
    std::int64_t size = element.VeskCore::Object::getStreamingSize(version) + 4;
    if (since(version, "Pelvar_0410"))
        size += ElementPropertyList::streamingSize(properties);
    return size;
}

template <class Engine>
void saveLinkedElement(VeskCore::Object& element, VeskCore::OutStream& stream,
                       const VeskCore::Pointer0<Engine>& engine, const ElementProperties& properties)
{
    const std::uint64_t start = stream.getBytesWritten();
    element.VeskCore::Object::save(stream);
    stream.writeLink(engine);
    // Written without a version test, while the size below counts properties only from
    // "Pelvar_0410" on.
    ElementPropertyList::write(stream, properties);
    stream.checkSavedSize(start, linkedElementSize(element, stream.getVersion(), properties));
}

template <class Engine>
void loadLinkedElement(VeskCore::Object& element, VeskCore::InStream& stream, VeskCore::Pointer0<Engine>& engine,
                       ElementProperties& properties)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    element.VeskCore::Object::load(stream);
    // Cleared even for versions that have no properties, so an element loaded again keeps none of
    // its old ones.
    properties.clear();
    if (!stream.readLink(engine))
        return;
    if (since(version, "Pelvar_0410") && !ElementPropertyList::read(stream, properties))
        return;
    // Must follow the reading, since the expected size depends on the properties just loaded. A
    // failed read returns before it.
    stream.checkLoadedSize(start, element.getClassId(), linkedElementSize(element, version, properties));
}

template <class Engine>
void linkLinkedElement(VeskCore::Object& element, VeskCore::InStream& stream, VeskCore::Pointer0<Engine>& engine)
{
    element.VeskCore::Object::link(stream);
    stream.resolveLink(engine);
}

template <class Engine>
bool registerLinkedElement(VeskCore::Object& element, VeskCore::OutStream& stream,
                           const VeskCore::Pointer0<Engine>& engine)
{
    // A false from the base ends the walk here, before the engine object is visited.
    if (!element.VeskCore::Object::registerObjects(stream))
        return false;
    // A null engine is skipped, and the engine's own result does not change the return value.
    if (engine)
        static_cast<VeskCore::Object*>(engine.get())->registerObjects(stream);
    return true;
}

} // namespace WorkspaceStream
