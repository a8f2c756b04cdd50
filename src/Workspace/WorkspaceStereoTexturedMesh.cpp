#include "Workspace/WorkspaceStereoTexturedMesh.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

VESK_DEFINE_CLASS_ID(WorkspaceStereoTexturedMesh, ".WorkspaceStereoTexturedMesh");

WorkspaceStereoTexturedMesh::WorkspaceStereoTexturedMesh() = default;

WorkspaceStereoTexturedMesh::WorkspaceStereoTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh)
    : mMesh(mesh)
{
    if (mMesh)
        setName(mMesh->getName());
}

WorkspaceStereoTexturedMesh::WorkspaceStereoTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh,
                                                     const ElementProperties& properties)
    : WorkspaceStereoTexturedMesh(mesh)
{
    mProperties = properties;
}

WorkspaceStereoTexturedMesh::~WorkspaceStereoTexturedMesh() = default;

std::int64_t WorkspaceStereoTexturedMesh::getStreamingSize(const std::string& version) const
{
    std::int64_t size = Object::getStreamingSize(version) + 4;
    if (WorkspaceStream::since(version, "Pelvar_0410"))
        size += ElementPropertyList::streamingSize(mProperties);
    return size;
}

void WorkspaceStereoTexturedMesh::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.writeLink(mMesh);
    ElementPropertyList::write(stream, mProperties);
    stream.checkSavedSize(start, WorkspaceStereoTexturedMesh::getStreamingSize(stream.getVersion()));
}

void WorkspaceStereoTexturedMesh::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    mProperties.clear();
    if (!stream.readLink(mMesh))
        return;
    if (WorkspaceStream::since(version, "Pelvar_0410") && !ElementPropertyList::read(stream, mProperties))
        return;
    stream.checkLoadedSize(start, getClassId(), WorkspaceStereoTexturedMesh::getStreamingSize(version));
}

void WorkspaceStereoTexturedMesh::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    stream.resolveLink(mMesh);
}

bool WorkspaceStereoTexturedMesh::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    if (mMesh)
        static_cast<VeskCore::Object*>(mMesh.get())->registerObjects(stream);
    return true;
}
