#pragma once
// Record pieces shared by the element readers.
#include <cstdint>
#include <string>

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/ApplicationContext.h"

namespace WorkspaceStream {

// The application context the project-file reader gave the stream, or the
// quiet one (nothing installed) for a stream read without one.
inline const ApplicationContext& loadingContext(const VeskCore::InStream& stream)
{
    const void* context = stream.context();
    return context ? *static_cast<const ApplicationContext*>(context) : ApplicationContext::quiet();
}

// The data's tag is the given tag or later (whole byte strings, a proper
// prefix ordering first).
inline bool since(const std::string& version, const char* tag) { return version.compare(tag) >= 0; }

// A count of items of at least itemBytes each that the bytes left can hold;
// otherwise the load is marked failed.
inline bool checkCount(VeskCore::InStream& stream, std::uint64_t count, std::uint64_t itemBytes)
{
    if (itemBytes > 0 && count > stream.remaining() / itemBytes) {
        stream.setError();
        return false;
    }
    return true;
}
inline bool checkCount(VeskCore::InStream& stream, std::int32_t count, std::uint64_t itemBytes)
{
    if (count < 0) {
        stream.setError();
        return false;
    }
    return checkCount(stream, static_cast<std::uint64_t>(count), itemBytes);
}

// A stream string; an empty one is not a failure.
inline bool readText(VeskCore::InStream& stream, std::string& text)
{
    stream.readString(text);
    return !stream.hasError();
}

} // namespace WorkspaceStream
