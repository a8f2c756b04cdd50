/*
 * Streams a dense point cloud element by handing its cloud pointer and property list to the shared
 * WorkspaceStream helpers. All five streaming overrides must go through the same helper set,
 * because the size from linkedElementSize is what saving and loading are checked against. On
 * reading, load takes in the cloud's link and link resolves it.
 */
#include "Workspace/WorkspaceStereoPointCloud.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/LinkedElementRecord.h"

VESK_DEFINE_CLASS_ID(WorkspaceStereoPointCloud, ".WorkspaceStereoPointCloud");

WorkspaceStereoPointCloud::WorkspaceStereoPointCloud() = default;

WorkspaceStereoPointCloud::WorkspaceStereoPointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud)
    : mCloud(cloud)
{
    // The name is taken once, here; a null cloud leaves it alone.
    if (mCloud)
        setName(mCloud->getName());
}

WorkspaceStereoPointCloud::WorkspaceStereoPointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud,
                                                     const ElementProperties& properties)
    : WorkspaceStereoPointCloud(cloud)
{
    mProperties = properties;
}

WorkspaceStereoPointCloud::~WorkspaceStereoPointCloud() = default;

bool WorkspaceStereoPointCloud::useShapeFromSilhouette() const
{
    const std::string value = getProperty("UseShapeFromSilhouette");
    // A missing property gives false here, whereas WorkspaceStereoMesh::usedShapeFromSilhouette
    // defaults to true.
    return value == "true" || value == "1";
}

std::int64_t WorkspaceStereoPointCloud::getStreamingSize(const std::string& version) const
{
    return WorkspaceStream::linkedElementSize(*this, version, mProperties);
}

void WorkspaceStereoPointCloud::save(VeskCore::OutStream& stream)
{
    WorkspaceStream::saveLinkedElement(*this, stream, mCloud, mProperties);
}

void WorkspaceStereoPointCloud::load(VeskCore::InStream& stream)
{
    WorkspaceStream::loadLinkedElement(*this, stream, mCloud, mProperties);
}

void WorkspaceStereoPointCloud::link(VeskCore::InStream& stream)
{
    WorkspaceStream::linkLinkedElement(*this, stream, mCloud);
}

bool WorkspaceStereoPointCloud::registerObjects(VeskCore::OutStream& stream)
{
    return WorkspaceStream::registerLinkedElement(*this, stream, mCloud);
}
