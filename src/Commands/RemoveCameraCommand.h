#pragma once
// Takes a camera out of the project with the neighbours its engine camera
// lists, detaching their observations from the sparse points; the sparse
// cloud goes too when no oriented camera is left. Which observations go is
// computed first (cameras and observe, or computeEdit in a job); the
// command detaches them and undo attaches them again.
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;

class RemoveCameraCommand : public UndoCommand {
public:
    // The observations of one camera.
    struct Detached {
        WorkspaceCameraPtr camera;
        std::vector<DozuViD::Point*> points;
        // The camera's own 2-D positions, which may differ from those the
        // points store.
        std::vector<Eigen::Vector2d> positions;
        std::vector<DozuViD::FeaturePointFrame*> frames;
    };
    // The camera first, then its oriented neighbours; empty when the
    // project does not hold the camera.
    struct Plan {
        std::vector<Detached> records;
    };

    // The cameras that go with the camera, on the GUI thread: the camera
    // and the oriented neighbours its engine camera lists.
    static Plan cameras(const WorkspaceDocument& document, const WorkspaceCameraPtr& camera);
    // The job: the observations of each camera in the plan; the engine
    // objects are only read. Any thread.
    static void observe(Plan& plan);
    // The job of a removal planned on the GUI thread (cameras): observes
    // each plan and gives one command, a batch named text for several.
    // Any thread.
    static std::unique_ptr<UndoCommand> computeEdit(WorkspaceDocument* document, std::vector<Plan> plans,
                                                    const QString& text);

    RemoveCameraCommand(WorkspaceDocument* document, const Plan& plan);
    // Plans and observes on the calling thread at construction (no event
    // loop runs).
    RemoveCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& camera);
    // Deletes the keypoints still detached.
    ~RemoveCameraCommand() override;

    void redo() override;
    void undo() override;

private:
    static void detach(const Detached& record);
    static void attach(const Detached& record);

    WorkspaceDocument* mDocument;
    Plan mPlan;
    // The records this redo detached (cameras still in the project).
    std::vector<const Detached*> mDetached;
    WorkspacePointCloudPtr mRemovedCloud;
};
