/*
 * Gives meshes and point clouds camera visibility by running makeStructured on copies, and
 * collects the results as commands instead of changing the workspace directly. structureMeshes and
 * structureClouds fill an Outcome with commands, structured elements and counts of what was
 * skipped; step then empties its commands into a single undo step. For bubble views the cloud's
 * own cameras are used, and tie points are generated so that the cameras can be added together
 * with a sparse cloud. One element's failure is logged and does not stop the others.
 */
#include "InterfaceCore/Measurements/MakeStructured.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <random>

#include <QCoreApplication>

#include "Commands/AddStructuredDataCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/FilterStereoMeshCommand.h"
#include "Commands/FilterStereoPointsCommand.h"
#include "Commands/RelateControlPointsCommand.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("MakeStructured", text); }

// A white tie point at position, observed by camera at its projection.
void addTiePoint(DozuViD::PointCloud& sparse, DozuViD::Camera& camera, const Eigen::Vector3d& position,
                 const Eigen::Vector2d& projection)
{
    // The link is made from both sides, with the projection stored on the camera as well as in the
    // point's observation. The random pass below relies on the camera's side, as it tests
    // getPoints().size().
    auto* point = new DozuViD::Point;
    point->setPosition(position.x(), position.y(), position.z());
    point->setColor(255, 255, 255);
    sparse.addPoint(point);
    point->addCamera(&camera);
    camera.addPoint(point, projection);
    Eigen::MatrixXd observed(2, 1);
    observed << projection.x(), projection.y();
    point->addObservation(&camera, observed);
}

// The upper bounds are exclusive: in an image 4000 pixels wide, x = 3999.9 is inside and x = 4000
// is not.
bool projectsInside(const DozuViD::Camera& camera, const Eigen::Vector3d& position, Eigen::Vector2d& projection)
{
    if (!camera.projectPoint(position, projection, true))
        return false;
    return projection.x() >= 0 && projection.y() >= 0 && projection.x() < camera.getWidth() &&
           projection.y() < camera.getHeight();
}

// Structured and skipped need not add up to processed; the rest failed. Of 5 meshes with 3
// structured and 1 skipped, one failed and the run ends as Failed. Skipped elements alone still
// end as Success.
void finish(MakeStructured::Outcome& outcome, int processed, const char* what)
{
    const int done = static_cast<int>(outcome.structured.size());
    const std::string counts = std::to_string(done) + " of " + std::to_string(processed) + " " + what +
                               " structured, " + std::to_string(outcome.skipped) + " skipped";
    outcome.summary.end(outcome.allSucceeded ? VeskCore::RunSummary::Termination::Success
                                             : VeskCore::RunSummary::Termination::Failed,
                        counts);
}

} // namespace

// These members are defined here because destroying the commands' unique_ptrs needs UndoCommand as
// a complete type.
MakeStructured::Outcome::Outcome() = default;
MakeStructured::Outcome::Outcome(Outcome&&) noexcept = default;
MakeStructured::Outcome& MakeStructured::Outcome::operator=(Outcome&&) noexcept = default;
MakeStructured::Outcome::~Outcome() = default;

MakeStructured::Outcome MakeStructured::structureMeshes(const QVector<WorkspaceStereoMeshPtr>& meshes,
                                                        const Options& options)
{
    Outcome outcome;
    outcome.summary.task = "Make structured";
    for (const WorkspaceStereoMeshPtr& element : meshes) {
        const VeskCore::Pointer0<VeskBramor::StereoMesh> source = element ? element->getStereoMesh() : nullptr;
        // Null entries, elements without a mesh and meshes that already have visibility are
        // skipped, which does not count as failure.
        if (!source || source->hasVisibility()) {
            ++outcome.skipped;
            continue;
        }
        try {
            // The work is done on a copy, so after a failure or an exception the element still
            // holds its own mesh.
            VeskCore::Pointer0<VeskBramor::StereoMesh> copy(new VeskBramor::StereoMesh(*source));
            // Capped at 2^30 before the conversion to a signed number: 3,000,000,000 would
            // otherwise turn negative.
            if (!copy->makeStructured(options.cameras, options.computeColors, options.computeNormals,
                                      static_cast<std::int32_t>(std::min<std::uint32_t>(options.seedPoints, 1u << 30)))) {
                VeskCore::logLine("Structuring ", element->getName(), " failed: no vertex is seen by the cameras.");
                outcome.allSucceeded = false;
                continue;
            }
            outcome.commands.emplace_back(new FilterStereoMeshCommand(tr("Structure Mesh"), element, copy, true));
            // Recorded only together with a command, so step relates control points to elements
            // that really have a structured result.
            outcome.structured.emplace_back(element);
        } catch (const std::exception& error) {
            // Caught inside the loop, so the remaining meshes are still processed.
            VeskCore::logLine("Structuring ", element->getName(), " failed: ", error.what());
            outcome.allSucceeded = false;
        }
    }
    finish(outcome, meshes.size(), "meshes");
    return outcome;
}

MakeStructured::Outcome MakeStructured::structureClouds(const QVector<WorkspaceStereoPointCloudPtr>& clouds,
                                                        const Options& options)
{
    Outcome outcome;
    outcome.summary.task = "Make structured";
    for (const WorkspaceStereoPointCloudPtr& element : clouds) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> source =
            element ? element->getStereoPointCloud() : nullptr;
        // Unlike a mesh, a cloud that already has visibility is structured again when the project
        // has no oriented cameras.
        if (!source || (source->hasVisibility() && options.projectHasOrientedCameras)) {
            ++outcome.skipped;
            continue;
        }
        try {
            VeskCore::Pointer0<VeskBramor::StereoPointCloud> copy(new VeskBramor::StereoPointCloud(*source));
            CameraList cameras;
            // Bubble views bring their own cameras, and those whose image can't be loaded are
            // logged and left out; otherwise the cameras of the options are used.
            if (options.bubbleViews) {
                for (const VeskCore::Pointer0<DozuViD::Camera>& camera : copy->getCameras()) {
                    if (camera && camera->isImageValid())
                        cameras.push_back(camera);
                    else if (camera)
                        VeskCore::logLine("Could not load bubble view image ", camera->getName());
                }
            } else {
                cameras = options.cameras;
            }
            // A cloud left without cameras counts as skipped, not failed, so allSucceeded keeps
            // its value.
            if (cameras.empty()) {
                VeskCore::logLine("Make structure failed. ");
                ++outcome.skipped;
                continue;
            }
            if (!copy->makeStructured(cameras, options.computeColors, options.computeNormals, options.seedPoints,
                                      options.bubbleViews)) {
                VeskCore::logLine("Structuring ", element->getName(), " failed: too few points are seen by cameras.");
                outcome.allSucceeded = false;
                continue;
            }
            auto* filter = new FilterStereoPointsCommand(tr("Structure Point Cloud"), element, copy, true);
            if (!options.bubbleViews) {
                outcome.commands.emplace_back(filter);
            } else {
                VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
                // Uses the cameras of the structured copy, which are the ones wrapped for the
                // workspace below, so the tie points refer to the cameras that get added.
                addBubbleViewTiePoints(*copy, *sparse, options.randomSeed);
                QVector<WorkspaceCameraPtr> added;
                // Takes every camera of the copy, including those whose image did not load.
                for (const VeskCore::Pointer0<DozuViD::Camera>& camera : copy->getCameras())
                    added.append(WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
                // One batch keeps the new cameras, their tie points and the filtered cloud
                // together as a single command for this element.
                auto* batch = new BatchCommand(tr("Structure stereo point cloud"), false);
                batch->addCommand(new AddStructuredDataCommand(added, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse))));
                batch->addCommand(filter);
                outcome.commands.emplace_back(batch);
            }
            outcome.structured.emplace_back(element);
        } catch (const std::exception& error) {
            VeskCore::logLine("Structuring ", element->getName(), " failed: ", error.what());
            outcome.allSucceeded = false;
        }
    }
    finish(outcome, clouds.size(), "point clouds");
    return outcome;
}

void MakeStructured::addBubbleViewTiePoints(const VeskBramor::StereoPointCloud& cloud, DozuViD::PointCloud& sparse,
                                            unsigned randomSeed)
{
    // Both passes make a separate point for each camera, so a position seen by three cameras
    // becomes three points with one observation each.
    const CameraList cameras = cloud.getCameras();
    const Eigen::Matrix3Xd positions = cloud.getAllPositions();
    const Eigen::Index count = positions.cols();
    if (cameras.empty() || count == 0)
        return;

    // Random pass: points in a shuffled order until every camera has 10.
    std::vector<Eigen::Index> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), Eigen::Index(0));
    // Seeded by the caller, so the same seed and cloud give the same selection when the standard
    // library is the same.
    std::mt19937 random(randomSeed);
    std::shuffle(order.begin(), order.end(), random);
    // Points the camera had before this call count towards the 10 as well.
    const auto needsMore = [](const DozuViD::Camera& camera) { return camera.getPoints().size() < 10; };
    for (const Eigen::Index i : order) {
        // Stays false once no camera lacks points, which ends the pass early. A camera that sees
        // fewer than 10 positions keeps it going through the whole cloud.
        bool anyNeeded = false;
        for (const VeskCore::Pointer0<DozuViD::Camera>& camera : cameras) {
            if (!camera || !needsMore(*camera))
                continue;
            anyNeeded = true;
            const Eigen::Vector3d position = positions.col(i);
            Eigen::Vector2d projection;
            if (projectsInside(*camera, position, projection))
                addTiePoint(sparse, *camera, position, projection);
        }
        if (!anyNeeded)
            break;
    }

    // Grid pass: one point per occupied cell of 128 along the longest side.
    VeskCore::EigenKdTree tree{Eigen::MatrixXd(positions)};
    const Eigen::Vector3d low = positions.rowwise().minCoeff(), high = positions.rowwise().maxCoeff();
    const double side = (high - low).maxCoeff();
    // The box is widened to a cube so that the cells have equal sides: extents of 12.8 x 4 x 2
    // give a side of 12.8 and cells of 0.1. If all points coincide the side is 0, and 1 is used to
    // avoid an empty box.
    Eigen::Vector3d min = low, max = low + Eigen::Vector3d::Constant(side > 0 ? side : 1.0);
    // If the subsampling fails, the points of the random pass remain as the result.
    if (!tree.gridSubsample(128, min, max))
        return;
    const Eigen::MatrixXd& kept = tree.getPoints();
    // No limit of 10 applies here: every camera that sees a kept position gets a point for it,
    // which spreads the points over the whole cloud.
    for (Eigen::Index k = 0; k < kept.cols(); ++k) {
        const Eigen::Vector3d position = kept.col(k);
        for (const VeskCore::Pointer0<DozuViD::Camera>& camera : cameras) {
            Eigen::Vector2d projection;
            if (camera && projectsInside(*camera, position, projection))
                addTiePoint(sparse, *camera, position, projection);
        }
    }
}

// Consumes the outcome's commands but keeps its structured list and summary. The result is null
// when nothing was structured, so a caller must test it before use.
std::unique_ptr<UndoCommand> MakeStructured::step(const WorkspaceDocument& document, Outcome& outcome)
{
    if (outcome.commands.empty())
        return nullptr;
    auto batch = std::make_unique<BatchCommand>(tr("Make Structured"), false);
    // release hands each command to the batch, leaving null pointers behind; the clear below
    // removes them, so a second call returns null instead of adding nulls.
    for (std::unique_ptr<UndoCommand>& command : outcome.commands)
        batch->addCommand(command.release());
    outcome.commands.clear();
    // Built from the elements that were structured and placed behind their commands in the batch.
    // When it would change nothing it is destroyed here and the batch goes without it.
    auto relate = std::make_unique<RelateControlPointsCommand>(tr("Make Structured"), document.controlPoints(),
                                                              outcome.structured, WorkspaceObject::meta());
    if (relate->changesAny())
        batch->addCommand(relate.release());
    return batch;
}
