/*
 * Adapts the shared copy or cut command to textured meshes. The struct names the element and
 * engine types and holds the steps that differ between kinds; the base template calls them, and
 * the class only binds the two together.
 */
#pragma once
// A new textured mesh made of the selected vertices of another ("Mesh via
// copy", "Mesh via cut"); see SelectionNewObjCommand.
#include "Commands/SelectionNewObjCommand.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

struct StereoTexturedMeshKind {
    using Element = WorkspaceStereoTexturedMesh;
    using Engine = VeskBramor::StereoTexturedMesh;
    static VeskCore::Pointer0<Engine> engine(const Element& e) { return e.getStereoTexturedMesh(); }
    // The mask is the inverse of the selection: marked vertices are removed and the selected ones
    // stay.
    static void keepSelected(Engine& mesh, const std::vector<std::uint8_t>& unselected)
    {
        mesh.removeVertices(unselected);
    }
    static QString text(SelectionNewObjMode mode) { return selectionMeshText(mode); }
    // No search for a free name: the given one is used even if the document already has it.
    static std::string nameIn(const WorkspaceDocument&, const std::string& name) { return name; }
    static void add(WorkspaceDocument& d, const WorkspaceStereoTexturedMeshPtr& e) { addStereoTexturedMesh(d, e); }
    static void remove(WorkspaceDocument& d, const WorkspaceStereoTexturedMeshPtr& e)
    {
        removeStereoTexturedMesh(d, e);
    }
};

class StereoTexturedMeshNewObjCommand : public SelectionNewObjCommand<StereoTexturedMeshKind> {
public:
    StereoTexturedMeshNewObjCommand(const WorkspaceStereoTexturedMeshPtr& source,
                                    const VeskCore::Pointer0<Selection>& selection, SelectionNewObjMode mode);
    ~StereoTexturedMeshNewObjCommand() override;
};
