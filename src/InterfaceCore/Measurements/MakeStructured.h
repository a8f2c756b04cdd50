#pragma once
// Visibility for dense clouds and meshes that came without it (imported
// from files): computed on a copy of each element from the chosen project
// cameras, or for a cloud from its own panoramic ("bubble view") cameras,
// which then join the project with a few tie points each. Runs on a pool
// thread and yields the commands, which step() makes one undo step on the
// GUI thread with the re-pointing of the elements' control points; an
// element the engine cannot structure keeps its data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QVector>

#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class UndoCommand;
class WorkspaceDocument;

namespace DozuViD {
class Camera;
class PointCloud;
} // namespace DozuViD
namespace VeskBramor {
class StereoPointCloud;
}

class MakeStructured {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    struct Options {
        // The chosen project cameras (meshes, and clouds without bubble views).
        CameraList cameras;
        bool computeColors = false;
        bool computeNormals = true;
        std::uint32_t seedPoints = 1000000;
        bool bubbleViews = false;
        // A structured cloud is left alone only when the project has
        // oriented cameras.
        bool projectHasOrientedCameras = false;
        // Fixes the order in which bubble-view tie points are tried.
        unsigned randomSeed = 1;
    };

    struct Outcome {
        Outcome();
        Outcome(Outcome&&) noexcept;
        Outcome& operator=(Outcome&&) noexcept;
        ~Outcome();

        // The commands of the step, in order (owned until taken).
        std::vector<std::unique_ptr<UndoCommand>> commands;
        // The elements structured: their control points move to "All
        // structured objects".
        std::vector<WorkspaceObject> structured;
        // False when the engine failed on an element.
        bool allSucceeded = true;
        int skipped = 0;
        VeskCore::RunSummary summary;
    };

    // Any thread; reads the elements only, catches what the engine throws.
    static Outcome structureMeshes(const QVector<WorkspaceStereoMeshPtr>& meshes, const Options& options);
    static Outcome structureClouds(const QVector<WorkspaceStereoPointCloudPtr>& clouds, const Options& options);

    // Tie points for a structured cloud's own cameras, added to sparse: a
    // random pass until every camera observes at least 10 points, then one
    // point per cell of a grid of 128 cells along the longest side, each
    // observed by every camera it projects into.
    static void addBubbleViewTiePoints(const VeskBramor::StereoPointCloud& cloud, DozuViD::PointCloud& sparse,
                                       unsigned randomSeed);

    // GUI thread: the outcome's commands as one step (they are taken), and
    // the control points placed on the structured elements re-pointed to
    // "All structured objects"; null when there is nothing to do.
    static std::unique_ptr<UndoCommand> step(const WorkspaceDocument& document, Outcome& outcome);
};
