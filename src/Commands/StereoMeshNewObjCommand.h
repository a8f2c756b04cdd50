/*
 * Adapts the shared copy or cut command to meshes. The struct gives the base template the element
 * and engine types and the mesh-specific steps as static functions, and the class binds the
 * template to it.
 */
#pragma once
// A new mesh made of the selected vertices of another ("Mesh via copy",
// "Mesh via cut"); see SelectionNewObjCommand.
#include "Commands/SelectionNewObjCommand.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

struct StereoMeshKind {
    using Element = WorkspaceStereoMesh;
    using Engine = VeskBramor::StereoMesh;
    static VeskCore::Pointer0<Engine> engine(const Element& e) { return e.getStereoMesh(); }
    // Takes the inverse mask: a non-zero byte means the vertex goes.
    static void keepSelected(Engine& mesh, const std::vector<std::uint8_t>& unselected);
    static QString text(SelectionNewObjMode mode) { return selectionMeshText(mode); }
    // The name passes through without asking the document, so a name already in use is kept.
    static std::string nameIn(const WorkspaceDocument&, const std::string& name) { return name; }
    static void add(WorkspaceDocument& d, const WorkspaceStereoMeshPtr& e) { addStereoMesh(d, e); }
    static void remove(WorkspaceDocument& d, const WorkspaceStereoMeshPtr& e) { removeStereoMesh(d, e); }
};

class StereoMeshNewObjCommand : public SelectionNewObjCommand<StereoMeshKind> {
public:
    StereoMeshNewObjCommand(const WorkspaceStereoMeshPtr& source, const VeskCore::Pointer0<Selection>& selection,
                            SelectionNewObjMode mode);
    ~StereoMeshNewObjCommand() override;
};
