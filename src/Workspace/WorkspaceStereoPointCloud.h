/*
 * Pairs a cloud pointer with a property list, either of which can be changed without touching the
 * other. save writes a link to the cloud, not its data, and registerObjects is what passes the
 * cloud itself on to the stream. When reading, load must run before link, which resolves the cloud
 * pointer.
 */
#pragma once
// The workspace element of one dense point cloud: the engine cloud and the
// property list that records how it was made.
#include <cstdint>
#include <string>

#include <QMetaType>

#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/ElementProperties.h"

class WorkspaceStereoPointCloud;
using WorkspaceStereoPointCloudPtr = VeskCore::Pointer0<WorkspaceStereoPointCloud>;

class WorkspaceStereoPointCloud : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceStereoPointCloud)
public:
    // Starts with a null cloud and no properties, to be filled by load or the setters.
    WorkspaceStereoPointCloud();
    explicit WorkspaceStereoPointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud);
    // Runs the constructor above first, so the name still comes from the cloud and not from the
    // properties.
    WorkspaceStereoPointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud,
                              const ElementProperties& properties);
    ~WorkspaceStereoPointCloud() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    // Depends on the current properties as well as the version, so a value taken before a property
    // changes no longer fits.
    std::int64_t getStreamingSize(const std::string& version) const override;

    VeskCore::Pointer0<VeskBramor::StereoPointCloud> getStereoPointCloud() const { return mCloud; }
    // Keeps the element's name and properties.
    void setStereoPointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud) { mCloud = cloud; }
    // Changes made through this reference go straight into what the next save writes.
    ElementProperties& getProperties() { return mProperties; }
    const ElementProperties& getProperties() const { return mProperties; }
    std::string getProperty(const std::string& key) const { return ElementPropertyList::get(mProperties, key); }
    void setProperty(const std::string& key, const std::string& value)
    {
        ElementPropertyList::set(mProperties, key, value);
    }
    // "UseShapeFromSilhouette" is exactly "true" or "1".
    bool useShapeFromSilhouette() const;

private:
    // May be null; registerObjects then has no cloud to pass on.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mCloud;
    ElementProperties mProperties;
};

Q_DECLARE_METATYPE(WorkspaceStereoPointCloudPtr)

VESK_REGISTER_PERSISTENT(WorkspaceStereoPointCloud, WorkspaceStereoPointCloud)
