#pragma once
// Runs the meshing stage of the dense engine on a worker thread: screened
// Poisson or the edge-preserving mesher on a dense cloud, then, when asked,
// the photoconsistency refinement of the mesh.
#include <atomic>
#include <string>

#include "DozuViD/PointCloud.h"
#include "InterfaceCore/EngineDriverQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Math/OrientedBox.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class BramorEngine;

class PoissonDriverQt : public EngineDriverQt {
    Q_OBJECT
public:
    PoissonDriverQt(WorkspaceDocument* document, const WorkspacePointCloudPtr& cloud,
                    const WorkspaceStereoPointCloudPtr& denseCloud, SettingsQt* settings);
    ~PoissonDriverQt() override;

    // The inputs it was made with.
    WorkspacePointCloudPtr sparseCloud() const { return mCloud; }
    WorkspaceStereoPointCloudPtr denseCloud() const { return mDenseCloud; }

    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh() const { return mMesh; }
    // The element with the Surface group's generation info, after a
    // successful run; named "Mesh n" when it is added to the document.
    WorkspaceStereoMeshPtr meshElement() const { return mMeshElement; }
    // The dense element's generation-info value of key, empty without it.
    std::string generationInfoValue(const std::string& key) const;
    // As BramorDriverQt::setRegion.
    void setRegion(const VeskCore::OrientedBox& box)
    {
        mRegion = box;
        mHasRegion = true;
    }

protected:
    // The document's box, unless a region was set.
    void takeSnapshot() override;
    void run() override;
    std::string taskName() const override { return "Mesh"; }
    UndoCommand* makeAddCommand() override;
    void controlEngine(Control control) override;
    bool hasEngine() const override { return mEngine != nullptr; }

private:
    bool hasInput() const;
    VeskCore::RunSummary runEngine();

    WorkspacePointCloudPtr mCloud;
    WorkspaceStereoPointCloudPtr mDenseCloud;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mMesh;
    WorkspaceStereoMeshPtr mMeshElement;
    VeskCore::OrientedBox mRegion;
    bool mHasRegion = false;
    // The snapshot.
    VeskCore::OrientedBox mBox;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mDenseData;
    VeskCore::Pointer0<DozuViD::PointCloud> mSparseData;
    bool mFromSilhouette = false;
    std::string mUsedSilhouette;
    BramorEngine* mEngine = nullptr;
    // The flags of the photoconsistency refinement, which runs outside the
    // engine.
    std::atomic<bool> mRefineAbort{false};
    std::atomic<bool> mRefinePause{false};
};
