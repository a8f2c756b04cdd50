#pragma once
// Merging a loaded project into the open one, apart from the wizard's
// pages: the checks of the loaded file, the estimate of the similarity that
// carries its coordinates into the open project's (by paired control
// points, by the feature matches of nearby cameras, or the identity), and
// the one undo step that adds its elements (and fuses the sparse tracks
// that the feature matches found in both).
//
// compute() reads the open project and changes only the loaded one (its
// cameras, clouds, meshes and drawings moved into the open frame, its
// control points re-triangulated); nothing of the open project changes
// until the command from makeCommand() is pushed. It may run on a worker
// thread while the document is not edited.
#include <list>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QString>

namespace DozuViD {
class Camera;
class Point;
} // namespace DozuViD
namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

class UndoCommand;
class WorkspaceControlPoint;
class WorkspaceDocument;
class WorkspaceSerializer;

class WorkspaceMerge {
public:
    enum class Route {
        ControlPoints, // the constraints fix the similarity
        NearbyCameras, // the feature matches of the camera pairs do
        Direct,        // both projects share one reference system
    };
    // (control point of the open project, control point of the loaded one)
    using Constraint = std::pair<WorkspaceControlPoint*, WorkspaceControlPoint*>;
    using CameraPair = std::pair<DozuViD::Camera*, DozuViD::Camera*>;

    struct Options {
        Route route = Route::Direct;
        std::vector<Constraint> constraints;
        // Three or more constraints: estimate from the feature matches of
        // the cameras that observe them instead of from their positions.
        bool bundleAdjustment = false;
        // NearbyCameras: (open camera, loaded camera).
        std::list<CameraPair> cameraPairs;
        const VeskCore::Settings* settings = nullptr;
        VeskCore::ProgressBar* progress = nullptr;
    };

    struct Summary {
        bool merged = false;
        // Why not, in words for the user; empty after a merge.
        QString message;
        // Loaded coordinates into the open project's.
        Eigen::Matrix4d transform = Eigen::Matrix4d::Identity();
        int cameras = 0;
        int sparsePoints = 0; // added to the open cloud
        // Matched tracks (open point, loaded point) the step fuses into one:
        // the feature-match routes only.
        std::vector<std::pair<DozuViD::Point*, DozuViD::Point*>> fusedTracks;
        int controlPoints = 0;        // carried over, re-triangulated
        int droppedControlPoints = 0; // fewer than two observations
        // The loaded control points the merge adds, in list order.
        std::vector<WorkspaceControlPoint*> carried;
    };

    // What makes the loaded project unusable for a merge, naming the
    // element; empty when nothing does.
    static QString checkLoaded(WorkspaceSerializer& loaded);
    // The camera pairs of the constraints: every camera of an open point
    // with every camera of its loaded partner, first appearance kept.
    static std::list<CameraPair> constraintCameraPairs(const std::vector<Constraint>& constraints);

    static Summary compute(const WorkspaceDocument& document, WorkspaceSerializer& loaded, const Options& options);
    // The step that adds what compute() moved: "Merge workspace".
    static UndoCommand* makeCommand(WorkspaceDocument& document, WorkspaceSerializer& loaded, const Summary& summary);

    static QString failureMessage(Route route);
};
