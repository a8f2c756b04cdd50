/*
 * Builds the element from an engine cloud and hands its streaming to the shared WorkspaceStream
 * helpers, which work on the cloud pointer and, for size, save and load, on the property list as
 * well.
 */
#include "Workspace/WorkspacePointCloud.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/LinkedElementRecord.h"

VESK_DEFINE_CLASS_ID(WorkspacePointCloud, ".WorkspacePointCloud");

WorkspacePointCloud::WorkspacePointCloud() = default;

WorkspacePointCloud::WorkspacePointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud) : mCloud(cloud)
{
    // A null cloud is accepted and leaves the name unset here. The name is taken only at
    // construction, so a later setPointCloud does not rename the element.
    if (mCloud)
        setName(mCloud->getName());
}

WorkspacePointCloud::WorkspacePointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud,
                                         const ElementProperties& properties)
    : WorkspacePointCloud(cloud)
{
    mProperties = properties;
}

WorkspacePointCloud::~WorkspacePointCloud() = default;

std::int64_t WorkspacePointCloud::getStreamingSize(const std::string& version) const
{
    return WorkspaceStream::linkedElementSize(*this, version, mProperties);
}

void WorkspacePointCloud::save(VeskCore::OutStream& stream)
{
    WorkspaceStream::saveLinkedElement(*this, stream, mCloud, mProperties);
}

void WorkspacePointCloud::load(VeskCore::InStream& stream)
{
    WorkspaceStream::loadLinkedElement(*this, stream, mCloud, mProperties);
}

void WorkspacePointCloud::link(VeskCore::InStream& stream)
{
    // The properties are plain values, so only the cloud reference takes part in linking.
    WorkspaceStream::linkLinkedElement(*this, stream, mCloud);
}

bool WorkspacePointCloud::registerObjects(VeskCore::OutStream& stream)
{
    return WorkspaceStream::registerLinkedElement(*this, stream, mCloud);
}
