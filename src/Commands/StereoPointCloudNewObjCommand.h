#pragma once
// A new dense point cloud made of the selected points of another ("Dense
// point cloud via copy", in both modes); see SelectionNewObjCommand.
#include "Commands/SelectionNewObjCommand.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

struct StereoPointCloudKind {
    using Element = WorkspaceStereoPointCloud;
    using Engine = VeskBramor::StereoPointCloud;
    static VeskCore::Pointer0<Engine> engine(const Element& e) { return e.getStereoPointCloud(); }
    static void keepSelected(Engine& cloud, const std::vector<std::uint8_t>& unselected);
    static QString text(SelectionNewObjMode mode);
    // The name, else with " 2", " 3" ... the first the document does not use.
    static std::string nameIn(const WorkspaceDocument& document, const std::string& name);
    static void add(WorkspaceDocument& d, const WorkspaceStereoPointCloudPtr& e) { addStereoPointCloud(d, e); }
    static void remove(WorkspaceDocument& d, const WorkspaceStereoPointCloudPtr& e) { removeStereoPointCloud(d, e); }
};

class StereoPointCloudNewObjCommand : public SelectionNewObjCommand<StereoPointCloudKind> {
public:
    StereoPointCloudNewObjCommand(const WorkspaceStereoPointCloudPtr& source,
                                  const VeskCore::Pointer0<Selection>& selection, SelectionNewObjMode mode);
    ~StereoPointCloudNewObjCommand() override;
};
