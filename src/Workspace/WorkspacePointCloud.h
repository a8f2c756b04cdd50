#pragma once
// The workspace element of one sparse point cloud: the engine cloud and the
// property list that records how it was made.
#include <cstdint>
#include <string>

#include <QMetaType>

#include "DozuViD/PointCloud.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/ElementProperties.h"

class WorkspacePointCloud;
using WorkspacePointCloudPtr = VeskCore::Pointer0<WorkspacePointCloud>;

class WorkspacePointCloud : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspacePointCloud)
public:
    WorkspacePointCloud();
    explicit WorkspacePointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud);
    WorkspacePointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud, const ElementProperties& properties);
    ~WorkspacePointCloud() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    VeskCore::Pointer0<DozuViD::PointCloud> getPointCloud() const { return mCloud; }
    // Exchanges the engine cloud; the document's changeElement(Replaced)
    // tells the views.
    void setPointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud) { mCloud = cloud; }
    ElementProperties& getProperties() { return mProperties; }
    const ElementProperties& getProperties() const { return mProperties; }
    // Names the other parts of the program use for the same list.
    ElementProperties& generationInfo() { return mProperties; }
    ElementProperties& engineSettings() { return mProperties; }
    ElementProperties& information() { return mProperties; }
    ElementProperties& settings() { return mProperties; }
    std::string getProperty(const std::string& key) const { return ElementPropertyList::get(mProperties, key); }
    void setProperty(const std::string& key, const std::string& value)
    {
        ElementPropertyList::set(mProperties, key, value);
    }

private:
    VeskCore::Pointer0<DozuViD::PointCloud> mCloud;
    ElementProperties mProperties;
};

Q_DECLARE_METATYPE(WorkspacePointCloudPtr)

VESK_REGISTER_PERSISTENT(WorkspacePointCloud, WorkspacePointCloud)
