/*
 * Streams a textured mesh element through the WorkspaceStream helpers, giving them mMesh and
 * mProperties. The record has the same layout as that of the other elements using these helpers,
 * so a field of its own would need its own code in the size, save and load overrides together. The
 * mesh's link is read by load and resolved by link.
 */
#include "Workspace/WorkspaceStereoTexturedMesh.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/LinkedElementRecord.h"

VESK_DEFINE_CLASS_ID(WorkspaceStereoTexturedMesh, ".WorkspaceStereoTexturedMesh");

WorkspaceStereoTexturedMesh::WorkspaceStereoTexturedMesh() = default;

WorkspaceStereoTexturedMesh::WorkspaceStereoTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh)
    : mMesh(mesh)
{
    // Later changes of the mesh do not rename the element; the name is copied only at
    // construction.
    if (mMesh)
        setName(mMesh->getName());
}

WorkspaceStereoTexturedMesh::WorkspaceStereoTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh,
                                                     const ElementProperties& properties)
    : WorkspaceStereoTexturedMesh(mesh)
{
    // Set in the body because a delegating constructor cannot also initialise members.
    mProperties = properties;
}

WorkspaceStereoTexturedMesh::~WorkspaceStereoTexturedMesh() = default;

std::int64_t WorkspaceStereoTexturedMesh::getStreamingSize(const std::string& version) const
{
    return WorkspaceStream::linkedElementSize(*this, version, mProperties);
}

void WorkspaceStereoTexturedMesh::save(VeskCore::OutStream& stream)
{
    WorkspaceStream::saveLinkedElement(*this, stream, mMesh, mProperties);
}

void WorkspaceStereoTexturedMesh::load(VeskCore::InStream& stream)
{
    WorkspaceStream::loadLinkedElement(*this, stream, mMesh, mProperties);
}

void WorkspaceStereoTexturedMesh::link(VeskCore::InStream& stream)
{
    WorkspaceStream::linkLinkedElement(*this, stream, mMesh);
}

bool WorkspaceStereoTexturedMesh::registerObjects(VeskCore::OutStream& stream)
{
    return WorkspaceStream::registerLinkedElement(*this, stream, mMesh);
}
