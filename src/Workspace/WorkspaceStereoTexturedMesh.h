/*
 * Holds a textured mesh pointer and its property list as one persistent element that can sit in Qt
 * variants. Writing takes two parts: registerObjects passes the mesh object to the stream, and
 * save writes the element's own record with a link to it. Reading mirrors this, with load filling
 * the record and link then resolving the pointer.
 */
#pragma once
// The workspace element of one textured mesh: the engine textured mesh and the
// property list that records how it was made.
#include <cstdint>
#include <string>

#include <QMetaType>

#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/ElementProperties.h"

class WorkspaceStereoTexturedMesh;
using WorkspaceStereoTexturedMeshPtr = VeskCore::Pointer0<WorkspaceStereoTexturedMesh>;

class WorkspaceStereoTexturedMesh : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceStereoTexturedMesh)
public:
    // Leaves the mesh null and the properties empty until load or a setter fills them.
    WorkspaceStereoTexturedMesh();
    // A null mesh is allowed; the element then gets no name from it.
    explicit WorkspaceStereoTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh);
    WorkspaceStereoTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh,
                              const ElementProperties& properties);
    ~WorkspaceStereoTexturedMesh() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    // The size of this element's record alone; the mesh counts only as its 4-byte link.
    std::int64_t getStreamingSize(const std::string& version) const override;

    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> getStereoTexturedMesh() const { return mMesh; }
    // Keeps the element's name and properties.
    void setStereoTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh) { mMesh = mesh; }
    // Gives direct access to the stored list, so edits skip setProperty and take effect at once.
    ElementProperties& getProperties() { return mProperties; }
    const ElementProperties& getProperties() const { return mProperties; }
    std::string getProperty(const std::string& key) const { return ElementPropertyList::get(mProperties, key); }
    void setProperty(const std::string& key, const std::string& value)
    {
        ElementPropertyList::set(mProperties, key, value);
    }

private:
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mMesh;
    ElementProperties mProperties;
};

// Lets the pointer type be stored in a QVariant.
Q_DECLARE_METATYPE(WorkspaceStereoTexturedMeshPtr)

VESK_REGISTER_PERSISTENT(WorkspaceStereoTexturedMesh, WorkspaceStereoTexturedMesh)
