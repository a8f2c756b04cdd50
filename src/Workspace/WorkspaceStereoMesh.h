#pragma once
// The workspace element of one dense mesh: the engine mesh, the property
// list that records how it was made, and an optional volume record (the
// closed volume mesh, its vertex correspondence, and under "Volume" and
// "VolumeSha" the volume and the fingerprint of the geometry it is for).
#include <cstdint>
#include <string>
#include <vector>

#include <QMetaType>

#include "VeskBramor/StereoMesh.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/ElementProperties.h"

class WorkspaceStereoMesh;
using WorkspaceStereoMeshPtr = VeskCore::Pointer0<WorkspaceStereoMesh>;

class WorkspaceStereoMesh : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceStereoMesh)
public:
    WorkspaceStereoMesh();
    explicit WorkspaceStereoMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh);
    WorkspaceStereoMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh, const ElementProperties& properties);
    ~WorkspaceStereoMesh() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    VeskCore::Pointer0<VeskBramor::StereoMesh> getStereoMesh() const { return mMesh; }
    // Leaves the volume record as it is (stale when the geometry differs).
    void setStereoMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh) { mMesh = mesh; }
    VeskCore::Pointer0<VeskBramor::StereoMesh> getSecondaryMesh() const { return mSecondaryMesh; }
    void setSecondaryMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh) { mSecondaryMesh = mesh; }
    std::vector<std::int32_t>& getVolumeVertexMap() { return mVertexMap; }
    const std::vector<std::int32_t>& getVolumeVertexMap() const { return mVertexMap; }
    ElementProperties& getProperties() { return mProperties; }
    const ElementProperties& getProperties() const { return mProperties; }
    std::string getProperty(const std::string& key) const { return ElementPropertyList::get(mProperties, key); }
    void setProperty(const std::string& key, const std::string& value)
    {
        ElementPropertyList::set(mProperties, key, value);
    }

    // True without the key (with a warning), else exactly "true" or "1".
    bool usedShapeFromSilhouette() const;
    // SHA-256 of the vertex coordinates (24 bytes per vertex), lowercase hex.
    std::string computeMeshSha() const;
    bool isVolumeValid() const;
    void setVolume(const VeskCore::Pointer0<VeskBramor::StereoMesh>& volumeMesh, double volume,
                   const std::vector<std::int32_t>& vertexMap);
    void clearVolume();
    // How the "Volume" property writes a volume.
    static std::string volumeText(double volume);

    // ---- Aliases: other names of operations above ----
    bool isVolumeCurrent() const { return isVolumeValid(); }
    // ---- end of aliases ----

private:
    VeskCore::Pointer0<VeskBramor::StereoMesh> mMesh;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mSecondaryMesh;
    ElementProperties mProperties;
    std::vector<std::int32_t> mVertexMap;
};

Q_DECLARE_METATYPE(WorkspaceStereoMeshPtr)

VESK_REGISTER_PERSISTENT(WorkspaceStereoMesh, WorkspaceStereoMesh)
