#pragma once
// Small projects for the dense, mesh and textured-mesh wizards' tests, put
// into a document: synthetic cameras (oriented or not, masked or not, their
// photographs on disk), sparse clouds, dense clouds and meshes with or
// without camera visibility.
#include <string>
#include <vector>

#include <QString>

#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class WorkspaceDocument;
namespace DozuViD {
class Point;
}

namespace PhaseWizardsTest {

class Project {
public:
    Project(WorkspaceDocument& document, const QString& folder) : mDocument(document), mFolder(folder) {}
    ~Project();

    // Cameras named "camera n" on a ring; an oriented one sees one point of
    // its own; the first `masked` of them have a mask of their photo's size.
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> addCameras(int oriented, int unoriented = 0, int masked = 0);
    WorkspacePointCloudPtr addSparseCloud();
    WorkspaceStereoPointCloudPtr addDenseCloud(bool withVisibility);
    WorkspaceStereoMeshPtr addMesh(bool withVisibility, int vertices = 3);

    const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras() const { return mCameras; }

private:
    WorkspaceDocument& mDocument;
    QString mFolder;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> mCameras;
    std::vector<DozuViD::Point*> mPoints;
};

} // namespace PhaseWizardsTest
