#include "Workspace/WorkspacePointCloud.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

VESK_DEFINE_CLASS_ID(WorkspacePointCloud, ".WorkspacePointCloud");

WorkspacePointCloud::WorkspacePointCloud() = default;

WorkspacePointCloud::WorkspacePointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud) : mCloud(cloud)
{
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
    std::int64_t size = Object::getStreamingSize(version) + 4;
    if (WorkspaceStream::since(version, "Pelvar_0410"))
        size += ElementPropertyList::streamingSize(mProperties);
    return size;
}

void WorkspacePointCloud::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.writeLink(mCloud);
    ElementPropertyList::write(stream, mProperties);
    stream.checkSavedSize(start, WorkspacePointCloud::getStreamingSize(stream.getVersion()));
}

void WorkspacePointCloud::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    mProperties.clear();
    if (!stream.readLink(mCloud))
        return;
    if (WorkspaceStream::since(version, "Pelvar_0410") && !ElementPropertyList::read(stream, mProperties))
        return;
    stream.checkLoadedSize(start, getClassId(), WorkspacePointCloud::getStreamingSize(version));
}

void WorkspacePointCloud::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    stream.resolveLink(mCloud);
}

bool WorkspacePointCloud::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    if (mCloud)
        static_cast<VeskCore::Object*>(mCloud.get())->registerObjects(stream);
    return true;
}
