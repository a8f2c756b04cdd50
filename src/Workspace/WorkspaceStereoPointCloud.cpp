#include "Workspace/WorkspaceStereoPointCloud.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

VESK_DEFINE_CLASS_ID(WorkspaceStereoPointCloud, ".WorkspaceStereoPointCloud");

WorkspaceStereoPointCloud::WorkspaceStereoPointCloud() = default;

WorkspaceStereoPointCloud::WorkspaceStereoPointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud)
    : mCloud(cloud)
{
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
    return value == "true" || value == "1";
}

std::int64_t WorkspaceStereoPointCloud::getStreamingSize(const std::string& version) const
{
    std::int64_t size = Object::getStreamingSize(version) + 4;
    if (WorkspaceStream::since(version, "Pelvar_0410"))
        size += ElementPropertyList::streamingSize(mProperties);
    return size;
}

void WorkspaceStereoPointCloud::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.writeLink(mCloud);
    ElementPropertyList::write(stream, mProperties);
    stream.checkSavedSize(start, WorkspaceStereoPointCloud::getStreamingSize(stream.getVersion()));
}

void WorkspaceStereoPointCloud::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    mProperties.clear();
    if (!stream.readLink(mCloud))
        return;
    if (WorkspaceStream::since(version, "Pelvar_0410") && !ElementPropertyList::read(stream, mProperties))
        return;
    stream.checkLoadedSize(start, getClassId(), WorkspaceStereoPointCloud::getStreamingSize(version));
}

void WorkspaceStereoPointCloud::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    stream.resolveLink(mCloud);
}

bool WorkspaceStereoPointCloud::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    if (mCloud)
        static_cast<VeskCore::Object*>(mCloud.get())->registerObjects(stream);
    return true;
}
